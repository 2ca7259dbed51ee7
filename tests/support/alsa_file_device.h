// Real audio without a sound card: an ALSA configuration whose default device records from
// SIGNAL.raw through ALSA's "file" plugin over the "null" device, handed to ALSA (and so to
// PortAudio) through ALSA_CONFIG_PATH.
//   Repeating: SIGNAL.raw is a plain file; it is read as fast as the reader can and repeats.
//   Paced: SIGNAL.raw is a FIFO that a thread of ours fills at twice real time with the samples,
//          then silence, over and over, so that nothing is lost to a reader faster than the
//          decoder. The plugin pads a short read with silence, so every write is exactly one read
//          of the PortAudio layer: each read then blocks until one whole write is there.
//   PacedThenStalled: paced, the samples once, then nothing more while the FIFO stays open: the
//          device's reads block for good, as a hung sound server's do.
//   Stalled: SIGNAL.raw is a FIFO that nobody opens for writing: the device's open blocks.
// The samples are unsigned 8-bit, or with Width::Signed16 16-bit signed little-endian: a 16-bit
// device, which hands a client that asks for 8-bit samples their top bytes through ALSA's plug.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

class AlsaFileDevice {
  public:
    enum class Mode { Repeating, Paced, PacedThenStalled, Stalled };
    enum class Width { Unsigned8, Signed16 };

    AlsaFileDevice(const std::vector<std::uint8_t>& samples, Mode mode,
                   Width width = Width::Unsigned8)
        : folder_(std::filesystem::temp_directory_path() /
                  ("pelorand-alsa-" + std::to_string(::getpid()))),
          width_(width) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        WriteConfig();
        if (mode == Mode::Repeating) {
            std::ofstream(Signal(), std::ios::binary)
                .write(reinterpret_cast<const char*>(samples.data()),
                       static_cast<std::streamsize>(samples.size()));
            return;
        }
        ::mkfifo(Signal().c_str(), 0600);
        if (mode == Mode::Stalled) return;
        // Held open for reading and writing, so that ALSA's opens of the FIFO never block.
        fifo_ = ::open(Signal().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        // A small pipe: what piles up while nobody records is short and is read in one burst.
        ::fcntl(fifo_, F_SETPIPE_SZ, 4096);
        writer_ = std::thread([this, samples, mode] { Feed(samples, mode == Mode::Paced); });
    }
    AlsaFileDevice(const AlsaFileDevice&) = delete;
    AlsaFileDevice& operator=(const AlsaFileDevice&) = delete;
    ~AlsaFileDevice() {
        stop_ = true;
        if (writer_.joinable()) writer_.join();
        if (fifo_ >= 0) ::close(fifo_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // For this process: before PortAudio is first initialised.
    void UseForThisProcess() const { ::setenv("ALSA_CONFIG_PATH", Config().c_str(), 1); }

    std::filesystem::path Folder() const { return folder_; }
    std::filesystem::path Config() const { return folder_ / "asoundrc"; }
    std::filesystem::path Signal() const { return folder_ / "SIGNAL.raw"; }

    // Frames of one read of the PortAudio layer at 11025 samples per second; atomic, being below
    // PIPE_BUF at either width.
    static constexpr std::size_t kChunk = 220;

  private:
    void WriteConfig() const {
        std::ofstream config(Config());
        const bool wide = width_ == Width::Signed16;
        config << "</usr/share/alsa/alsa.conf>\n"
               << (wide ? "pcm.signal {\n" : "pcm.!default {\n") << "  type file\n"
               << "  slave.pcm \"null\"\n"
               << "  file \"/dev/null\"\n"
               << "  infile \"" << Signal().string() << "\"\n"
               << "  format \"raw\"\n"
               << "}\n";
        if (wide) {
            config << "pcm.!default {\n"
                   << "  type plug\n"
                   << "  slave { pcm \"signal\" format S16_LE }\n"
                   << "}\n";
        }
    }

    std::size_t FrameBytes() const { return width_ == Width::Signed16 ? 2 : 1; }

    void Feed(std::vector<std::uint8_t> samples, bool repeat) {
        // Half a second of silence between repeats closes the last page; whole writes only.
        const std::uint8_t silence = width_ == Width::Signed16 ? 0 : 128;
        const std::size_t chunk = kChunk * FrameBytes();
        samples.insert(samples.end(), 5512 * FrameBytes(), silence);
        samples.resize((samples.size() + chunk - 1) / chunk * chunk, silence);
        std::size_t at = 0;
        auto next = std::chrono::steady_clock::now();
        while (!stop_) {
            const std::size_t count = std::min(chunk, samples.size() - at);
            if (!WriteAll(samples.data() + at, count)) return;
            at = (at + count) % samples.size();
            if (at == 0 && !repeat) return;
            // After a wait for a reader, go on from now rather than catch up in a burst.
            next = std::max(next + std::chrono::milliseconds(10), std::chrono::steady_clock::now());
            std::this_thread::sleep_until(next);
        }
    }

    // A full FIFO (no reader yet) is waited out, but never past a stop.
    bool WriteAll(const std::uint8_t* data, std::size_t count) {
        while (count > 0) {
            if (stop_) return false;
            const ssize_t written = ::write(fifo_, data, count);
            if (written < 0) {
                if (errno != EAGAIN && errno != EINTR) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            data += written;
            count -= static_cast<std::size_t>(written);
        }
        return true;
    }

    std::filesystem::path folder_;
    Width width_;
    int fifo_ = -1;
    std::atomic<bool> stop_{false};
    std::thread writer_;
};
