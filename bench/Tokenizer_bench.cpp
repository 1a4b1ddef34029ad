// The tokenizer alone: tokenizeViews on INSERT lines of 102 bytes, as the
// shell's benchmark script types them, its echo written into a buffer that
// goes nowhere. language/TokenViews.cpp's blank mask is measured here.
#include <benchmark/benchmark.h>

#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "language/TokenViews.h"

namespace {

using dbshell::internal::tokenizeViews;
using dbshell::internal::TokenViews;

// A stream buffer that keeps a fixed put area and starts it again when full.
class Sink : public std::streambuf {
 public:
  Sink() : buffer_(1 << 16) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

 protected:
  int_type overflow(int_type c) override {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return traits_type::not_eof(c);
  }

 private:
  std::vector<char> buffer_;
};

void BM_TokenizeLine(benchmark::State& state) {
  std::vector<std::string> lines;
  for (int i = 0; i < 64; ++i) {
    const std::string n = std::to_string(100000 + i);
    std::string line = "INSERT INTO inventory VALUES FROM ( ";
    for (const char* field : {"item", "store", "shelf", "count"}) {
      line += "\"";
      line += field;
      line += n;
      line += "\" , ";
    }
    line += ") ;";
    line.resize(102, ' ');
    lines.push_back(line);
  }
  Sink sink;
  std::streambuf* const saved = std::cout.rdbuf(&sink);
  TokenViews tokens;
  size_t i = 0;
  for (auto _ : state) {
    tokenizeViews(lines[i++ & 63], tokens);
    benchmark::DoNotOptimize(tokens.data());
  }
  std::cout.rdbuf(saved);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TokenizeLine);

}  // namespace
