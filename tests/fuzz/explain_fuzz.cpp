// libFuzzer target for --explain. Whatever the bytes, every line starts where the one before
// ended and the last ends with the stream, and the lines are the same however the bytes are
// split into reads.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "app/explain.h"

namespace {

std::string shown(std::string_view text) { return std::string(text); }

std::vector<std::string> explained(std::span<const std::uint8_t> bytes, std::size_t piece) {
  std::vector<std::string> lines;
  zok::Explainer explainer(shown, [&](std::string_view line) { lines.emplace_back(line); });
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    explainer.feed(bytes.subspan(at, std::min(piece, bytes.size() - at)));
  }
  explainer.finish();
  return lines;
}

// The bytes a line stands for: a run of text says how many, any other line shows them one
// by one ("ESC 3 24").
std::uint64_t size_of(const std::string& line, std::uint64_t offset) {
  const std::size_t colon = line.find(": ");
  if (colon == std::string::npos || std::stoull(line.substr(0, colon)) != offset) std::abort();
  const std::size_t end = line.find(": ", colon + 2);
  const std::string field = line.substr(colon + 2, end == std::string::npos ? end : end - colon - 2);
  if (field.ends_with(" of text")) return std::stoull(field);
  std::uint64_t spaces = 0;
  for (char c : field) spaces += c == ' ';
  return spaces + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the size of the reads.
  const std::size_t piece = data[0] % 16 + 1;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  const auto whole = explained(bytes, bytes.size() + 1);
  if (explained(bytes, piece) != whole) std::abort();
  std::uint64_t offset = 0;
  for (const std::string& line : whole) offset += size_of(line, offset);
  if (offset != bytes.size()) std::abort();
  return 0;
}
