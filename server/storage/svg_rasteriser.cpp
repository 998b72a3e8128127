#include "storage/svg_rasteriser.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/bounded_child.h"
#include "common/utf8_text.h"

namespace tolvane::server::storage {

namespace {

using engine::pdf::Raster;

// The child's answer: "TSVG", then 0, width and height (32 bits, little
// end first) and straight RGBA rows; or 1 and a French sentence.
constexpr std::string_view kMagic = "TSVG";
constexpr std::size_t kHead = 4 + 1 + 4 + 4;
constexpr std::size_t kMaxInput = 32 * 1024 * 1024;
constexpr std::string_view kAdvice = " Enregistrez-le en PNG depuis votre logiciel de dessin et envoyez ce fichier.";

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::uint32_t get32(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

long arg_or(int argc, char** argv, int i, long fallback, long low, long high) {
  if (i >= argc) return fallback;
  char* end = nullptr;
  long v = std::strtol(argv[i], &end, 10);
  return end && *end == '\0' && v >= low && v <= high ? v : fallback;
}

// `<program> rasterise-svg SECONDS MEMORY_MB LONG_SIDE`: the SVG on standard
// input, the answer on standard output. Limits come first, before any byte
// of the file is read.
int rasterise_svg_child(int argc, char** argv) {
  const long seconds = arg_or(argc, argv, 2, 5, 1, 600);
  const long memory_mb = arg_or(argc, argv, 3, 512, 64, 1 << 20);
  const long long_side = arg_or(argc, argv, 4, 1200, 16, 4000);
  common::limit_self(static_cast<int>(seconds), static_cast<std::uint64_t>(memory_mb) << 20);

  std::string svg;
  if (!common::read_stdin(svg, kMaxInput)) return 3;
  std::string out(kMagic);
  try {
    engine::pdf::Decoded d;
    if (engine::pdf::sniff_image(svg) != engine::pdf::ImageFormat::svg) {
      d.refusal = "Logo SVG illisible : le fichier n'est pas un dessin SVG valide.";
    } else {
      engine::pdf::ImageLimits limits;
      limits.max_bytes = kMaxInput;
      limits.svg_long_side = static_cast<std::uint32_t>(long_side);
      d = engine::pdf::decode_image(svg, limits);
    }
    if (d.raster && d.raster->alpha) {
      out.push_back('\0');
      put32(out, d.raster->width);
      put32(out, d.raster->height);
      out.append(reinterpret_cast<const char*>(d.raster->pixels.data()), d.raster->pixels.size());
    } else {
      out.push_back('\1');
      out += d.refusal.empty() ? "Logo SVG illisible." : d.refusal.substr(0, 1000);
    }
  } catch (...) {
    return 4;
  }
  return common::write_stdout(out) ? 0 : 5;
}

// Any program holding this code answers the sub-command before its own
// main() runs: the server, the desktop window that embeds the backend, the
// tests. glibc hands argc and argv to constructors.
[[gnu::constructor]] void rasterise_svg_if_asked(int argc, char** argv, char**) {
  if (argc >= 2 && argv && argv[1] && std::strcmp(argv[1], kRasteriseSvgCommand) == 0) {
    ::_exit(rasterise_svg_child(argc, argv));
  }
}

std::string seconds_text(int s) { return std::to_string(s) + (s > 1 ? " secondes" : " seconde"); }

}  // namespace

SvgOutcome SvgRasteriser::rasterise(std::string_view svg) {
  SvgOutcome out;
  const std::string advice(kAdvice);
  // One slot per drawing, taken without waiting: the request worker that
  // finds none answers at once instead of queuing behind slow files.
  int now = running_.load();
  do {
    if (now >= limits_.jobs) {
      out.busy = true;
      out.refusal = "Logo refusé : d'autres logos SVG sont en cours de préparation. Réessayez dans un instant.";
      return out;
    }
  } while (!running_.compare_exchange_weak(now, now + 1));
  struct Release {
    std::atomic<int>& n;
    ~Release() { --n; }
  } release{running_};

  common::ChildLimits child;
  // CPU time bounds the work; the wall clock, twice that and a second for
  // starting on a busy machine, catches a child that waits instead.
  child.deadline = std::chrono::milliseconds(limits_.seconds * 2000LL + 1000);
  child.max_output = kHead + std::size_t(limits_.long_side) * limits_.long_side * 4;
  auto r = common::run_self({"tolvane-rasterise-svg", kRasteriseSvgCommand, std::to_string(limits_.seconds),
                             std::to_string(limits_.memory_mb), std::to_string(limits_.long_side)},
                            svg, child);
  using Outcome = common::ChildResult::Outcome;
  if (r.outcome == Outcome::not_started) {
    out.refusal = "Logo refusé : le dessin SVG n'a pas pu être préparé sur le serveur. Réessayez plus tard.";
    return out;
  }
  if (r.outcome == Outcome::timed_out || (r.outcome == Outcome::signalled && (r.code == SIGXCPU || r.code == SIGKILL))) {
    out.refusal = "Logo refusé : le dessin SVG demande trop de calcul (plus de " + seconds_text(limits_.seconds) +
                  ")." + advice;
    return out;
  }
  if (r.outcome != Outcome::exited || r.code != 0) {
    out.refusal = "Logo refusé : le dessin SVG demande trop de mémoire ou n'a pas pu être lu." + advice;
    return out;
  }

  return read_answer(r.output, limits_.long_side);
}

SvgOutcome read_answer(std::string_view b, std::uint32_t long_side) {
  SvgOutcome out;
  const std::string unreadable = "Logo refusé : le dessin SVG n'a pas pu être lu." + std::string(kAdvice);
  if (b.size() < 5 || b.substr(0, 4) != kMagic) {
    out.refusal = unreadable;
    return out;
  }
  if (b[4] == '\1') {
    out.refusal = "Logo refusé. " + valid_utf8_text(b.substr(5, 1000));
    return out;
  }
  if (b[4] != '\0' || b.size() < kHead) {
    out.refusal = unreadable;
    return out;
  }
  const std::uint32_t w = get32(b, 5), h = get32(b, 9);
  if (w == 0 || h == 0 || w > long_side || h > long_side || b.size() != kHead + std::size_t(w) * h * 4) {
    out.refusal = unreadable;
    return out;
  }
  Raster raster;
  raster.width = w;
  raster.height = h;
  raster.alpha = true;
  raster.source = engine::pdf::ImageFormat::svg;
  raster.pixels.assign(b.begin() + kHead, b.end());
  out.raster = std::move(raster);
  return out;
}

}  // namespace tolvane::server::storage
