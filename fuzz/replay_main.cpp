// Runs a fuzz target over files and folders of inputs without libFuzzer: in the release build,
// to time what the fuzzers found (a hang is an input slower than --max-ms), and with compilers
// that have no libFuzzer. Prints the number of inputs and the slowest; exits 1 past --max-ms.
//
// --mutate N [--seed S] [--dict FILE] [--artifact FILE] also runs N inputs made from the given
// ones by a few random edits each (bytes flipped, inserted, dropped or repeated, dictionary
// words put in): a small, repeatable fuzzing run for builds where libFuzzer is not there, so
// the sanitizer test builds fuzz a little on every run. Each input is written to the artifact
// file before it runs, so a crash leaves the input that caused it there.
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The words of a libFuzzer dictionary: one quoted word a line, with \\, \" and \xNN escapes.
std::vector<std::string> read_dictionary(const std::string& path) {
  std::vector<std::string> words;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto open = line.find('"');
    const auto close = line.rfind('"');
    if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
    std::string w;
    for (size_t i = open + 1; i < close; ++i) {
      if (line[i] != '\\' || i + 1 >= close) {
        w += line[i];
      } else if (line[i + 1] == 'x' && i + 3 < close && std::isxdigit(static_cast<unsigned char>(line[i + 2])) &&
                 std::isxdigit(static_cast<unsigned char>(line[i + 3]))) {
        w += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        w += line[++i];
      }
    }
    if (!w.empty()) words.push_back(w);
  }
  return words;
}

// One to four random edits of `s`.
void mutate(std::string& s, std::mt19937& rng, const std::vector<std::string>& words) {
  auto pick = [&rng](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0; };
  const int edits = 1 + static_cast<int>(pick(4));
  for (int e = 0; e < edits; ++e) {
    const size_t at = pick(s.size() + 1);
    switch (pick(words.empty() ? 5 : 6)) {
      case 0:  // flip a bit
        if (!s.empty()) s[pick(s.size())] ^= static_cast<char>(1u << pick(8));
        break;
      case 1:  // insert a byte
        s.insert(at, 1, static_cast<char>(pick(256)));
        break;
      case 2:  // drop a run of bytes
        if (at < s.size()) s.erase(at, 1 + pick(std::min<size_t>(s.size() - at, 64)));
        break;
      case 3:  // repeat a run of bytes
        if (at < s.size()) s.insert(at, s.substr(at, 1 + pick(std::min<size_t>(s.size() - at, 64))));
        break;
      case 4:  // an interesting byte
        if (!s.empty()) s[pick(s.size())] = "\0\xff{}[]\"\\:,-9e."[pick(15)];
        break;
      default:  // a dictionary word
        s.insert(at, words[pick(words.size())]);
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  double max_ms = -1;
  long mutations = 0;
  unsigned seed = 1;
  std::string dict, artifact;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--max-ms" && i + 1 < argc) {
      max_ms = std::atof(argv[++i]);
      continue;
    }
    if (a == "--mutate" && i + 1 < argc) {
      mutations = std::atol(argv[++i]);
      continue;
    }
    if (a == "--seed" && i + 1 < argc) {
      seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
      continue;
    }
    if (a == "--dict" && i + 1 < argc) {
      dict = argv[++i];
      continue;
    }
    if (a == "--artifact" && i + 1 < argc) {
      artifact = argv[++i];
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
  auto run = [&](const std::string& bytes, const std::string& name) {
    const auto start = std::chrono::steady_clock::now();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms > slowest) {
      slowest = ms;
      slowest_path = name;
    }
  };
  std::vector<std::string> corpus;
  for (const auto& p : inputs) {
    std::ifstream in(p, std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    run(corpus.back(), p.string());
  }
  std::cout << "replayed " << inputs.size() << " inputs, slowest " << slowest << " ms: " << slowest_path << "\n";
  if (mutations > 0 && !corpus.empty()) {
    const std::vector<std::string> words = dict.empty() ? std::vector<std::string>{} : read_dictionary(dict);
    std::mt19937 rng(seed);
    for (long n = 0; n < mutations; ++n) {
      std::string bytes = corpus[std::uniform_int_distribution<size_t>(0, corpus.size() - 1)(rng)];
      mutate(bytes, rng, words);
      if (!artifact.empty()) std::ofstream(artifact, std::ios::binary | std::ios::trunc) << bytes;
      run(bytes, "mutation " + std::to_string(n) + " of seed " + std::to_string(seed));
    }
    std::cout << "ran " << mutations << " mutated inputs (seed " << seed << ", " << words.size()
              << " dictionary words), slowest " << slowest << " ms: " << slowest_path << "\n";
  }
  return max_ms >= 0 && slowest > max_ms ? 1 : 0;
}
