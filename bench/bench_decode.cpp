// Micro-benchmarks of the hot loops, each over a generated program of mixed
// code groups (every dispatch row, see mix.h). Throughput is reported in
// code groups per second (items_per_second) and bytes per second.
//
//   DecodeLoop      the whole digit string decoded into one memory buffer
//   DecodeStreamed  the same in 256 KiB chunks through the Lister, the
//                   buffer emptied after every chunk, as the program writes
//                   the listing
//   CollectBranches the views' first reading: the branches collected and
//                   their targets judged, in 128 KiB chunks
//   Normalise       source text (one group per line) to the digit string
//   Checksum        the checksum pass over the digit string

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "checksum/checksum.h"
#include "disasm/branches.h"
#include "disasm/decode_loop.h"
#include "disasm/lister.h"
#include "mix.h"
#include "source/normalise.h"
#include "text/codec.h"

namespace {

using irga5::bench::Mix;

const std::string& digits_of(std::size_t groups) {
  static std::string cached;
  static std::size_t cached_groups = 0;
  if (cached_groups != groups) {
    cached = Mix::program(groups, '\0');
    cached_groups = groups;
  }
  return cached;
}

void report(benchmark::State& state, std::size_t groups, std::size_t bytes) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * groups));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void DecodeLoop(benchmark::State& state) {
  const auto groups = static_cast<std::size_t>(state.range(0));
  const std::string& digits = digits_of(groups);
  std::string out;
  for (auto _ : state) {
    out.clear();
    irga5::disasm::Lister lister;
    lister.push(digits, out);
    lister.finish(out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["listing_bytes_per_group"] = static_cast<double>(out.size()) / static_cast<double>(groups);
  report(state, groups, out.size());
}
BENCHMARK(DecodeLoop)->Arg(1 << 12)->Arg(1 << 18);

void DecodeStreamed(benchmark::State& state) {
  const auto groups = static_cast<std::size_t>(state.range(0));
  const std::string& digits = digits_of(groups);
  constexpr std::size_t kChunk = 1 << 18;
  std::string out;
  std::size_t listing = 0;
  for (auto _ : state) {
    irga5::disasm::Lister lister;
    listing = 0;
    for (std::size_t pos = 0; pos < digits.size(); pos += kChunk) {
      lister.push(std::string_view(digits).substr(pos, kChunk), out);
      benchmark::DoNotOptimize(out.data());
      listing += out.size();
      out.clear();
    }
    lister.finish(out);
    listing += out.size();
    out.clear();
  }
  report(state, groups, listing);
}
BENCHMARK(DecodeStreamed)->Arg(1 << 20);

// The first reading of the views: the branches collected and their
// targets judged, the digits pushed as the program reads them.
void CollectBranches(benchmark::State& state) {
  const auto groups = static_cast<std::size_t>(state.range(0));
  const std::string& digits = digits_of(groups);
  constexpr std::size_t kChunk = 1 << 17;
  std::size_t branches = 0;
  for (auto _ : state) {
    irga5::disasm::BranchCollector collector(0);
    for (std::size_t pos = 0; pos < digits.size(); pos += kChunk) collector.push(std::string_view(digits).substr(pos, kChunk));
    collector.finish();
    branches = collector.branches().list.size();
    benchmark::DoNotOptimize(branches);
  }
  state.counters["branches"] = static_cast<double>(branches);
  report(state, groups, digits.size());
}
BENCHMARK(CollectBranches)->Arg(1 << 20);

void Normalise(benchmark::State& state, const char* codeset) {
  std::string error;
  const std::unique_ptr<irga5::text::Codec> codec = irga5::text::Codec::open(codeset, &error);
  if (!codec) {
    state.SkipWithError(error.c_str());
    return;
  }
  const auto groups = static_cast<std::size_t>(state.range(0));
  const std::string source = Mix::program(groups, '\n');
  std::string digits;
  for (auto _ : state) {
    digits.clear();
    irga5::source::Normaliser n(*codec);
    irga5::source::StringSink sink(digits);
    n.push(source, sink);
    n.finish(sink);
    benchmark::DoNotOptimize(digits.data());
  }
  if (digits.size() != groups * 4) state.SkipWithError("wrong number of digits");
  report(state, groups, source.size());
}
BENCHMARK_CAPTURE(Normalise, utf8, "UTF-8")->Arg(1 << 18);
BENCHMARK_CAPTURE(Normalise, koi8r, "KOI8-R")->Arg(1 << 18);

void Checksum(benchmark::State& state) {
  const auto groups = static_cast<std::size_t>(state.range(0));
  const std::string& digits = digits_of(groups);
  for (auto _ : state) {
    irga5::checksum::Checksum sum;
    sum.push(digits);
    benchmark::DoNotOptimize(sum.ks());
  }
  report(state, groups, digits.size());
}
BENCHMARK(Checksum)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
