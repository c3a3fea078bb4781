// Seeds of the web pipe's fuzz targets: one request of every code as the web
// image object sends it, and a few malformed ones.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/le_bytes.h"

namespace ktfuzz {

inline std::vector<std::vector<uint8_t>> WebRequestSeeds() {
  using Bytes = kttest::LeBytes;
  return {
      Bytes(1).i32(0).i32(-1).u8(0).v,
      Bytes(2).u8(0).v,
      Bytes(3).i32(3).u8(0).v,
      Bytes(4).i32(-1).u8(0).v,
      Bytes(5).i32(-1).text("host1").text("10.0.0.1").u8(0).v,
      Bytes(6).i32(12).u8(0).v,
      Bytes(7).i32(12).u8(0).v,
      Bytes(8).i32(0).u8(0).v,
      Bytes(9).i32(2).u8(0).v,
      Bytes(10).i32(12).i32(1).i32(0).u8(0).v,
      Bytes(11).i32(15).i32(7).i32(-1).i32(12).text("host1\\host2").u8(1).i64(-1).text("log12-11-2026.txt").v,
      Bytes(12).u8(0).v,
      Bytes(13).i32(12).u8(0).v,
      Bytes(14).i32(12).u8(0).v,
      Bytes(15).i32(12).i32(3).u8(1).u8(1).u8(0).v,
      Bytes(16).i32(0).i32(4).u8(31).u8(0).v,
      // Requests that find items of the service's fuzz fixture.
      Bytes(1).i32(0).i32(0).u8(0).v,
      Bytes(1).i32(2).i32(255).u8(0).v,
      Bytes(3).i32(1).u8(0).v,
      Bytes(5).i32(1).text("dev1.example").text("10.0.0.2").u8(0).v,
      Bytes(7).i32(2).u8(0).v,
      Bytes(8).i32(1).u8(0).v,
      Bytes(14).i32(2).u8(0).v,
      Bytes(16).i32(0).i32(5).u8(31).u8(0).v,
      Bytes(11).i32(15).i32(7).i32(1).i32(-1).text("").u8(0).i64(0).text("").v,
      Bytes(11).i32(15).i32(7).i32(-1).i32(2).text("dev1.example").u8(1).i64(5000).text("").v,
      Bytes(5).i32(0).u8('x').v,  // a text without its NUL
      Bytes(11).i32(1).v,         // shorter than its fields
      Bytes(17).v,
  };
}

}  // namespace ktfuzz
