// The headers nearly every test program's sources include, compiled once
// for all of them (cmake/KeltraneTesting.cmake): GoogleTest and the standard
// library. Each source still includes what it uses; this only saves the
// compiler reading the same headers again for each of them.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
