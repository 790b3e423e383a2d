// Runs a fuzz target over files and folders of inputs without libFuzzer: in the release build,
// to time what the fuzzers found (a hang is an input slower than --max-ms), and with compilers
// that have no libFuzzer. Prints the number of inputs and the slowest; exits 1 past --max-ms.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  double max_ms = -1;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--max-ms" && i + 1 < argc) {
      max_ms = std::atof(argv[++i]);
      continue;
    }
    std::error_code ec;
    if (fs::is_directory(a, ec)) {
      for (const auto& e : fs::recursive_directory_iterator(a, ec)) {
        if (e.is_regular_file()) inputs.push_back(e.path());
      }
    } else {
      inputs.emplace_back(a);
    }
  }
  double slowest = 0;
  std::string slowest_path = "-";
  for (const auto& p : inputs) {
    std::ifstream in(p, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto start = std::chrono::steady_clock::now();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms > slowest) {
      slowest = ms;
      slowest_path = p.string();
    }
  }
  std::cout << "replayed " << inputs.size() << " inputs, slowest " << slowest << " ms: " << slowest_path << "\n";
  return max_ms >= 0 && slowest > max_ms ? 1 : 0;
}
