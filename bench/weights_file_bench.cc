// Refusing a hostile weights file: a header of about 70 MB that lists 1.2 million empty
// tensors. The reader stops at the first tensor past what a model holds, so the refusal costs
// little time and memory whatever the header's size (reading every tensor took 8.5 s and 1.1 GB).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "process_memory.h"
#include "quarnel/model/safetensors_file.h"

namespace {

constexpr std::size_t kTensors = 1'200'000;

// The file, written once into a temporary folder and removed when the program ends.
class HostileWeights {
 public:
  HostileWeights() {
    char folder[] = "/tmp/tarvelin-weights-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    // Written member by member, so that the benchmark's own memory stays small.
    header_bytes_ = 2 + kTensors - 1;
    for (std::size_t i = 0; i < kTensors; ++i) header_bytes_ += member(i).size();
    std::ofstream out(path(), std::ios::binary);
    for (int i = 0; i < 8; ++i) out.put(static_cast<char>((header_bytes_ >> (8 * i)) & 0xFF));
    out << '{';
    for (std::size_t i = 0; i < kTensors; ++i) out << (i > 0 ? "," : "") << member(i);
    out << '}';
  }
  ~HostileWeights() {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  static std::string member(std::size_t i) {
    return "\"encoder.empty." + std::to_string(i) +
           R"(":{"dtype":"F32","shape":[0],"data_offsets":[0,0]})";
  }

  std::filesystem::path path() const {
    return std::filesystem::path(folder_) / "model.safetensors";
  }
  std::size_t header_bytes() const { return header_bytes_; }

 private:
  std::string folder_;
  std::size_t header_bytes_ = 0;
};

void BM_RefuseHeaderOfManyEmptyTensors(benchmark::State& state) {
  static const HostileWeights file;
  const double peak_before = tarvelin::bench::peak_rss_mib();
  std::string refusal;
  for (auto _ : state) {
    auto opened = tarvelin::model::SafetensorsFile::open(file.path());
    if (opened) {
      state.SkipWithError("the hostile header was accepted");
      return;
    }
    refusal = opened.error();
  }
  state.counters["header_MB"] = static_cast<double>(file.header_bytes()) / 1e6;
  state.counters["peak_rss_growth_MiB"] = tarvelin::bench::peak_rss_mib() - peak_before;
  state.SetLabel(refusal);
}
BENCHMARK(BM_RefuseHeaderOfManyEmptyTensors)->Unit(benchmark::kMillisecond);

}  // namespace
