// Seeds of the web request fuzzer (fuzz/web_request_corpus.h). With --write
// <folder> writes them as a corpus; with --smoke runs the fuzz entry over them
// and a few thousand deterministic mutations.
#include "fuzz/seed_main.h"
#include "fuzz/web_request_corpus.h"

int main(int argc, char **argv) { return ktfuzz::SeedMain(argc, argv, ktfuzz::WebRequestSeeds(), 9137, 2000); }
