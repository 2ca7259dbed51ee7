// Why the enhanced decoder loses pages on one rung of the noise ladder (bench/ladder.cpp's signal:
// 20 pages, first-order low-pass, white noise): each page not decoded exactly is put in one class
// by what happened to its codewords, seen by a 512 bit/s chain built here alongside the decoder
// with a tap between the robust receiver and the synchroniser. Then every codeword of the
// transmission by its outcome, and the sync codewords by their wrong bits.
// Usage: ladder_misses [--db DB] [--seeds N] [--lowpass HZ] [--verbose] (--lowpass 0: none). Not
// part of the test command.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/ladder_signal.h"
#include "decoder/assembler.h"
#include "decoder/chain_output.h"
#include "decoder/decoder.h"
#include "decoder/page_format.h"
#include "decoder/soft_decode.h"
#include "decoder/synchroniser.h"
#include "decoder/view_page_sink.h"
#include "slicer/robust_receiver.h"
#include "tests/support/decode_wave_file.h"
#include "tests/support/decoder_harness.h"
#include "tests/support/page_lines.h"
#include "tests/support/pocsag_encoder.h"
#include "tests/support/recording_view.h"
#include "tests/support/wave_writer.h"

namespace {

using pocsag::Coding;
using pocsag::Page;

constexpr int kPreambleBits = 576;

using ladder::kLowpassCorner;
using ladder::LadderPages;

// corner: of the low-pass, in Hz (0: none).
std::vector<double> Render(const std::vector<std::uint8_t>& bits, int rate, double db,
                           std::uint32_t seed, double corner) {
    return ladder::Render(bits, rate, ladder::SigmaFor(db, rate / 512.0), seed, 512, corner);
}

// Hands the file's samples to the decoder and keeps a copy.
class Tap final : public SampleSink {
  public:
    explicit Tap(Decoder& decoder) : decoder_(decoder) {}
    void SetSampleRate(std::int32_t rate) override { decoder_.SetSampleRate(rate); }
    void ProcessBuffer(SampleBuffer buffer) override {
        samples.insert(samples.end(), buffer.data, buffer.data + buffer.length);
        decoder_.ProcessBuffer(buffer);
    }
    bool decodesWholeInput() const override { return decoder_.decodesWholeInput(); }
    bool readsFullSamples() const override { return decoder_.readsFullSamples(); }
    void EndOfInput() override { decoder_.EndOfInput(); }
    std::vector<std::uint8_t> samples;

  private:
    Decoder& decoder_;
};

struct Bit {
    std::uint8_t value = 0;
    float reliability = 0;
    SyncState stateBefore = SyncState::SeekPreamble;
    std::int32_t countAfter = 0;  // the synchroniser's codeword bit count after the bit
};

// Between the receiver and the synchroniser: every bit with its reliability and the state it met.
class BitTap final : public BitSink {
  public:
    void Attach(Synchroniser& next) { next_ = &next; }
    void ProcessBit(std::uint8_t level) override { ProcessSoftBit(level, 4); }
    void ProcessSoftBit(std::uint8_t level, float reliability) override {
        Bit bit{static_cast<std::uint8_t>(level == kLevelHigh ? 1 : 0), reliability,
                next_->syncState(), 0};
        next_->ProcessSoftBit(level, reliability);
        bit.countAfter = next_->codewordBitCount();
        bits.push_back(bit);
    }
    std::vector<Bit> bits;

  private:
    Synchroniser* next_ = nullptr;
};

std::vector<std::string> DecoderPages(const std::filesystem::path& path,
                                      std::vector<std::uint8_t>& samples) {
    DecoderHarness harness;
    harness.options.correct = true;
    harness.options.robust = true;
    harness.options.baud = DecoderOptions::kBaudAuto;
    Decoder& decoder = harness.decoder;
    harness.ResetForRun();
    Tap tap(decoder);
    if (auto failure = DecodeWaveFile(tap, path)) std::fprintf(stderr, "%s\n", failure->c_str());
    samples = std::move(tap.samples);
    return PagesInView(harness.view.lines);
}

std::vector<Bit> TappedBits(const std::vector<std::uint8_t>& samples, int rate) {
    RecordingView view;
    NullLevelMeter meter;
    DecoderOptions options;
    const Timestamper clock = FixedClock();
    ChainOutput output(view, options, clock);
    ViewPageSink pages(view, clock);
    Assembler assembler(output, pages, options, clock);
    BitTap tap;
    RobustReceiver receiver(tap, meter);
    Synchroniser sync(receiver, assembler, output);
    tap.Attach(sync);
    sync.Configure(true, 512, true);
    assembler.Configure(512, true, true);
    receiver.Configure(rate, 512);
    for (std::size_t at = 0; at < samples.size(); at += 4096) {
        receiver.ProcessBuffer(
            {samples.data() + at, std::min<std::size_t>(4096, samples.size() - at)});
    }
    receiver.EndOfInput();
    return tap.bits;
}

struct Received {
    std::uint32_t word = 0;
    std::array<float, 32> reliability{};
    std::size_t end = 0;  // index of its last bit among the received ones
    bool found = false;
};

// The 32 received bits ending at `end`.
Received At(const std::vector<Bit>& bits, std::size_t end) {
    Received r;
    if (end < 31 || end >= bits.size()) return r;
    for (int i = 0; i < 32; ++i) {
        const Bit& b = bits[end - static_cast<std::size_t>(i)];
        r.word |= static_cast<std::uint32_t>(b.value) << i;
        r.reliability[static_cast<std::size_t>(i)] = b.reliability;
    }
    r.end = end;
    r.found = true;
    return r;
}

// Each sent codeword's received bits: the offset is found on the first sync, then followed
// codeword by codeword within two bits (the clock may slip).
std::vector<Received> Align(const std::vector<Bit>& bits,
                            const std::vector<std::uint32_t>& codewords) {
    auto distanceAt = [&](std::size_t end, std::uint32_t sent) {
        const Received r = At(bits, end);
        return r.found ? std::min(BitDistance(r.word, sent), BitDistance(~r.word, sent)) : 99;
    };
    std::size_t best = 0;
    int bestDistance = 99;
    for (std::size_t end = kPreambleBits + 31; end < kPreambleBits + 31 + 600 && end < bits.size();
         ++end) {
        int d = 0;
        for (std::size_t j = 0; j < 3; ++j) d += distanceAt(end + 32 * j * 17, codewords[j * 17]);
        if (d < bestDistance) {
            bestDistance = d;
            best = end;
        }
    }
    std::vector<Received> out;
    std::size_t end = best;
    for (const std::uint32_t sent : codewords) {
        std::size_t pick = end;
        int pickDistance = distanceAt(end, sent);
        for (std::size_t shift : {end - 1, end + 1, end - 2, end + 2}) {
            if (distanceAt(shift, sent) < pickDistance - 2) {
                pick = shift;
                pickDistance = distanceAt(shift, sent);
            }
        }
        out.push_back(At(bits, pick));
        end = pick + 32;
    }
    return out;
}

enum class Outcome { Clean, Mended, MendedDoubtful, Uncorrectable, Wrong, WrongDoubtful };

const char* Name(Outcome o) {
    switch (o) {
        case Outcome::Clean:
            return "valid as received";
        case Outcome::Mended:
            return "mended";
        case Outcome::MendedDoubtful:
            return "mended, doubtful";
        case Outcome::Uncorrectable:
            return "uncorrectable";
        case Outcome::Wrong:
            return "WRONG, clean";
        case Outcome::WrongDoubtful:
            return "wrong, doubtful";
    }
    return "";
}

struct Judged {
    Outcome outcome = Outcome::Clean;
    int errors = 0;
    float errorCost = 0;       // reliabilities of the wrong bits summed
    int errorsInWeakest6 = 0;  // wrong bits among the 6 least reliable
    bool handedOn = false;     // the synchroniser read it as a codeword, in step
};

Judged Judge(const Received& r, std::uint32_t sent, const std::vector<Bit>& bits) {
    Judged j;
    if (!r.found) return j;
    // The polarity is ours: the encoder sends 1 high.
    const std::uint32_t errors = r.word ^ sent;
    j.errors = std::popcount(errors);
    std::array<int, 32> order{};
    for (int i = 0; i < 32; ++i) order[static_cast<std::size_t>(i)] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return r.reliability[static_cast<std::size_t>(a)] <
               r.reliability[static_cast<std::size_t>(b)];
    });
    for (int k = 0; k < 32; ++k) {
        if (errors & (1u << order[static_cast<std::size_t>(k)])) {
            j.errorCost +=
                r.reliability[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])];
            if (k < 6) ++j.errorsInWeakest6;
        }
    }
    const CheckedCodeword c = SoftCorrectCodeword(r.word, r.reliability, true);
    if (c.quality.uncorrectable) {
        j.outcome = Outcome::Uncorrectable;
    } else if (c.codeword != sent) {
        j.outcome = c.quality.doubtful ? Outcome::WrongDoubtful : Outcome::Wrong;
    } else if (j.errors == 0) {
        j.outcome = Outcome::Clean;
    } else {
        j.outcome = c.quality.doubtful ? Outcome::MendedDoubtful : Outcome::Mended;
    }
    const Bit& last = bits[r.end];
    j.handedOn = last.stateBefore == SyncState::ReadCodewords && last.countAfter == 0;
    return j;
}

// The soft search again, to say why a mend came out doubtful: its wrong bits, its cost, and the
// rivals the search reached (their count, the nearest's cost and distance from the best).
std::string Explain(const Received& r) {
    std::array<int, 32> order{};
    for (int i = 0; i < 32; ++i) order[static_cast<std::size_t>(i)] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return r.reliability[static_cast<std::size_t>(a)] <
               r.reliability[static_cast<std::size_t>(b)];
    });
    std::vector<std::pair<float, std::uint32_t>> found;
    for (std::uint32_t mask = 0; mask < 64; ++mask) {
        std::uint32_t trial = r.word;
        for (int k = 0; k < 6; ++k)
            if (mask & (1u << k)) trial ^= 1u << order[static_cast<std::size_t>(k)];
        const CheckedCodeword hard = CorrectCodeword(trial);
        if (hard.quality.uncorrectable) continue;
        if (std::any_of(found.begin(), found.end(),
                        [&](auto& f) { return f.second == hard.codeword; }))
            continue;
        float cost = 0;
        for (int b = 0; b < 32; ++b)
            if ((hard.codeword ^ r.word) & (1u << b))
                cost += r.reliability[static_cast<std::size_t>(b)];
        found.push_back({cost, hard.codeword});
    }
    std::sort(found.begin(), found.end());
    char text[200];
    if (found.empty()) return "nothing reached";
    double against = 0;
    for (std::size_t i = 1; i < found.size(); ++i)
        against += std::exp(static_cast<double>(found[0].first - found[i].first));
    const std::uint32_t flips = found[0].second ^ r.word;
    float sure = 0;
    for (int b = 0; b < 32; ++b)
        if (flips & (1u << b)) sure = std::max(sure, r.reliability[static_cast<std::size_t>(b)]);
    const double margin = against > 0 ? -std::log(against) : 99.0;
    const bool weighty = (found[0].second & 0x80000000u) == 0 || (flips & 0x80000000u) != 0;
    // The floor for codewords out of the search's reach: three more bits besides the six searched.
    const float unreached = r.reliability[static_cast<std::size_t>(order[6])] +
                            r.reliability[static_cast<std::size_t>(order[7])] +
                            r.reliability[static_cast<std::size_t>(order[8])];
    const int bits = std::popcount(flips);
    // (A five-bit mend that fails here may still be cleared by the decoder's wider search.)
    const bool tooMany = bits > 5 || (bits == 5 && unreached - found[0].first < 5);
    std::string why = margin < 3                    ? "low margin"
                      : (sure >= 12 && margin < 20) ? "sure bit"
                      : tooMany                     ? "5+ bits"
                      : margin < 5                  ? "margin"
                      : margin < 6 && weighty       ? "weighty margin"
                                                    : "?";
    std::snprintf(text, sizeof text,
                  "[%s] best %d bits cost %.1f; %zu rivals, nearest +%.1f at %d bits; margin %.1f; "
                  "unreached %.1f",
                  why.c_str(), std::popcount(found[0].second ^ r.word), found[0].first,
                  found.size() - 1, found.size() > 1 ? found[1].first - found[0].first : 0.0F,
                  found.size() > 1 ? BitDistance(found[1].second, found[0].second) : 0, margin,
                  static_cast<double>(unreached));
    return text;
}

struct Layout {
    std::vector<std::size_t> syncs;               // indices of the sync codewords
    std::vector<std::vector<std::size_t>> pages;  // address then message codewords, per page
};

Layout Lay(const std::vector<std::uint32_t>& codewords) {
    Layout layout;
    for (std::size_t i = 0; i < codewords.size(); ++i) {
        const std::uint32_t cw = codewords[i];
        if (cw == pocsag::kSync) {
            layout.syncs.push_back(i);
        } else if (cw == pocsag::kIdle) {
            continue;
        } else if ((cw & 0x80000000u) == 0) {
            layout.pages.push_back({i});
        } else if (!layout.pages.empty()) {
            layout.pages.back().push_back(i);
        }
    }
    return layout;
}

std::string Classify(const std::vector<std::size_t>& page, const std::vector<Judged>& judged,
                     const std::vector<std::uint32_t>& codewords, const std::vector<Bit>& bits,
                     const std::vector<Received>& received, const Layout& layout) {
    const Judged& address = judged[page.front()];
    if (!address.handedOn) {
        // Where the synchroniser was: which sync codeword before the page failed.
        const std::size_t a = page.front();
        std::size_t syncIndex = 0;
        for (std::size_t s : layout.syncs) {
            if (s < a) syncIndex = s;
        }
        const Bit& atSync = bits[received[syncIndex].end];
        const int syncErrors = judged[syncIndex].errors;
        if (atSync.stateBefore == SyncState::SeekPreamble) return "preamble not detected";
        if (atSync.stateBefore == SyncState::SeekSync) {
            return "sync not found (" + std::to_string(syncErrors) + " wrong bits in its sync)";
        }
        if (atSync.stateBefore == SyncState::CheckSync) {
            return "sync lost at batch end (" + std::to_string(syncErrors) + " wrong bits)";
        }
        return "codewords out of step";
    }
    if (address.outcome == Outcome::Uncorrectable)
        return "address uncorrectable (" + std::to_string(address.errors) + " wrong)";
    if (address.outcome == Outcome::MendedDoubtful) {
        const std::string e = Explain(received[page.front()]);
        return "address doubtful (refused) " + e.substr(0, e.find(']') + 1);
    }
    if (address.outcome == Outcome::Wrong || address.outcome == Outcome::WrongDoubtful)
        return "address wrong";
    std::string worst;
    for (std::size_t k = 1; k < page.size(); ++k) {
        const Judged& j = judged[page[k]];
        if (!j.handedOn) return "message codeword out of sync";
        if (j.outcome == Outcome::Wrong) return "message codeword WRONG clean";
        const std::string tag =
            Explain(received[page[k]]).substr(0, Explain(received[page[k]]).find(']') + 1);
        if (j.outcome == Outcome::Uncorrectable) worst = "message codeword uncorrectable " + tag;
        if (j.outcome == Outcome::MendedDoubtful && worst.empty())
            worst = "message codeword doubtful " + tag;
        if (j.outcome == Outcome::WrongDoubtful && worst.empty())
            worst = "message codeword wrong, doubtful";
    }
    if (!worst.empty()) return worst;
    const std::size_t next = page.back() + 1;
    if (next < codewords.size()) {
        const Judged& j = judged[next];
        if (j.outcome != Outcome::Clean && j.outcome != Outcome::Mended) {
            const std::string e = Explain(received[next]);
            return std::string("codeword after the page ") + Name(j.outcome) + " " +
                   e.substr(0, e.find(']') + 1);
        }
    }
    return "other";
}

}  // namespace

int main(int argc, char** argv) {
    double db = 4;
    int seeds = 3;
    bool verbose = false;
    double corner = kLowpassCorner;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--db" && i + 1 < argc) db = std::atof(argv[++i]);
        if (arg == "--seeds" && i + 1 < argc) seeds = std::max(1, std::atoi(argv[++i]));
        if (arg == "--verbose") verbose = true;
        if (arg == "--lowpass" && i + 1 < argc) corner = std::atof(argv[++i]);
    }
    const auto dir =
        std::filesystem::temp_directory_path() / ("pelorand-misses-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::vector<Page> pages = LadderPages();
    const auto codewords = pocsag::Batches(pages);
    const auto sentBits = pocsag::TransmissionBits(codewords, kPreambleBits);
    const Layout layout = Lay(codewords);
    std::vector<std::string> expected;
    for (const Page& page : pages) expected.push_back(ExpectedPageLine(page));

    for (int rate : {11025, 22050}) {
        std::map<std::string, int> classes;
        std::map<std::string, int> outcomes;
        std::map<int, int> syncErrors;
        // Calibration: bits by reliability (whole units), how many, how many wrong, and the error
        // rate the reliabilities promise.
        std::map<int, std::array<double, 3>> calibration;
        // Signed reliability towards the bit sent, by whether the bits before and after it repeat
        // it.
        std::array<std::array<double, 4>, 2> byNeighbours{};
        int exact = 0;
        for (int seed = 0; seed < seeds; ++seed) {
            const auto noiseSeed =
                static_cast<std::uint32_t>(rate + static_cast<int>(db) + 1000 * seed);
            const auto path = dir / "rung.wav";
            const wave::Format format{.sampleRate = static_cast<std::uint32_t>(rate),
                                      .bitsPerSample = 16};
            wave::WriteFile(
                path, wave::File(format, wave::EncodeLevels(format, {Render(sentBits, rate, db,
                                                                            noiseSeed, corner)})));
            std::vector<std::uint8_t> samples;
            const auto found = DecoderPages(path, samples);
            const auto bits = TappedBits(samples, rate);
            const auto received = Align(bits, codewords);
            std::vector<Judged> judged;
            for (std::size_t i = 0; i < codewords.size(); ++i) {
                judged.push_back(Judge(received[i], codewords[i], bits));
                const Judged& j = judged.back();
                for (int b = 1; b < 31 && received[i].found; ++b) {
                    const auto sent = [&](int k) { return (codewords[i] >> k) & 1u; };
                    const int kind =
                        (sent(b + 1) == sent(b) ? 2 : 0) + (sent(b - 1) == sent(b) ? 1 : 0);
                    const bool right = (((received[i].word ^ codewords[i]) >> b) & 1u) == 0;
                    byNeighbours[0][static_cast<std::size_t>(kind)] += 1;
                    byNeighbours[1][static_cast<std::size_t>(kind)] +=
                        (right ? 1.0 : -1.0) *
                        static_cast<double>(received[i].reliability[static_cast<std::size_t>(b)]);
                }
                for (int b = 0; b < 32 && received[i].found; ++b) {
                    const float r = received[i].reliability[static_cast<std::size_t>(b)];
                    auto& bin = calibration[std::min(30, static_cast<int>(r))];
                    bin[0] += 1;
                    bin[1] += ((received[i].word ^ codewords[i]) >> b) & 1u;
                    bin[2] += 1 / (1 + std::exp(static_cast<double>(r)));
                }
                if (codewords[i] == pocsag::kSync) {
                    ++syncErrors[j.errors];
                } else {
                    ++outcomes[std::string(Name(j.outcome)) +
                               (j.handedOn ? "" : " (not handed on)")];
                }
                if (verbose &&
                    (j.outcome == Outcome::Wrong || j.outcome == Outcome::Uncorrectable ||
                     j.outcome == Outcome::MendedDoubtful || j.outcome == Outcome::WrongDoubtful)) {
                    std::printf(
                        "  %d seed %d cw %zu: %s, %d wrong, cost %.1f, %d among weakest 6: %s\n",
                        rate, seed, i, Name(j.outcome), j.errors, j.errorCost, j.errorsInWeakest6,
                        Explain(received[i]).c_str());
                }
            }
            for (std::size_t p = 0; p < pages.size(); ++p) {
                if (std::find(found.begin(), found.end(), expected[p]) != found.end()) {
                    ++exact;
                    continue;
                }
                const std::string why =
                    Classify(layout.pages[p], judged, codewords, bits, received, layout);
                ++classes[why];
                if (verbose)
                    std::printf("  %d seed %d page %zu lost: %s\n", rate, seed, p, why.c_str());
            }
        }
        std::printf("\n%d samples/s, Eb/N0 %g dB, %d seeds: %d/%d exact\n", rate, db, seeds, exact,
                    20 * seeds);
        std::printf("  lost pages by cause:\n");
        for (const auto& [why, n] : classes) std::printf("    %4d  %s\n", n, why.c_str());
        std::printf("  codewords (sync codewords aside) by outcome:\n");
        for (const auto& [what, n] : outcomes) std::printf("    %6d  %s\n", n, what.c_str());
        std::printf("  sync codewords by wrong bits:");
        for (const auto& [errors, n] : syncErrors) std::printf("  %d:%d", errors, n);
        std::printf("\n");
        double allBits = 0;
        double wrongBits = 0;
        for (const auto& [r, bin] : calibration) {
            allBits += bin[0];
            wrongBits += bin[1];
        }
        std::printf("  bit error rate %.2e (ideal for this Eb/N0 %.2e)\n", wrongBits / allBits,
                    0.5 * std::erfc(std::sqrt(std::pow(10.0, db / 10))));
        std::printf(
            "  mean signed reliability: both neighbours differ %.2f, the one before differs %.2f, "
            "the one after "
            "differs %.2f, both repeat %.2f\n",
            byNeighbours[1][0] / byNeighbours[0][0], byNeighbours[1][1] / byNeighbours[0][1],
            byNeighbours[1][2] / byNeighbours[0][2], byNeighbours[1][3] / byNeighbours[0][3]);
        std::printf("  calibration: reliability  bits  wrong  rate  promised\n");
        for (const auto& [r, bin] : calibration) {
            std::printf("    %3d %8.0f %6.0f  %.2e  %.2e\n", r, bin[0], bin[1], bin[1] / bin[0],
                        bin[2] / bin[0]);
        }
    }
    std::filesystem::remove_all(dir);
    return 0;
}
