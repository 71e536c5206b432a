// The microphone: a live clip (an endless AudioClip fed through an AudioStream) that
// the sampler can analyse instead of a song. Its feed comes from a capture device (the
// desktop's, through a registered backend) or, in headless runs, from a file standing in
// for the microphone and played in real time on the virtual clock.
//
// The feed is not sent to the output (no loop from the microphone into the speakers)
// unless monitoring is asked for. A device that is missing, refused or lost logs one
// warning and the clip goes silent; the scene keeps running, and the device is tried
// again every couple of seconds, so it is picked up when it comes back.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/Engine.h"
#include "host/audio/AudioClip.h"

// What a capture backend offers. Frames arrive on the device's own thread.
class CaptureDevice {
public:
    using CaptureFn = void (*)(void* user, const float* interleaved, int frames);
    virtual ~CaptureDevice() = default;
    virtual std::string name() const = 0;
    // Opens the device at `sampleRate` with `channels` and starts delivering.
    virtual Result<void> start(int sampleRate, int channels, CaptureFn fn, void* user) = 0;
    virtual void stop() = 0;
    // The device went away or stopped delivering.
    virtual bool failed() const = 0;
};

class CaptureDevices {
public:
    // `make` returns nullptr when there is no such device (or none at all).
    using Factory = std::function<std::unique_ptr<CaptureDevice>(const std::string& deviceName)>;
    using Lister = std::function<std::vector<std::string>()>;
    static void registerBackend(const std::string& backend, Factory make, Lister list = {});
    static std::unique_ptr<CaptureDevice> create(const std::string& backend, const std::string& deviceName);
    static std::vector<std::string> listDevices(const std::string& backend);
    static bool hasBackend(const std::string& backend);
};

class Microphone final : public Subsystem {
public:
    // The content path scenes (and the player's --mic overrides) name the live clip by.
    static constexpr const char* kClipPath = "mic:live";

    // A capture device of `backend` ("" name: the system default).
    static std::unique_ptr<Microphone> fromDevice(std::string backend, std::string deviceName);
    // A file standing in for the microphone (headless runs): one error if it cannot be
    // opened or holds no audio. It is decoded a piece at a time as the clock reaches it
    // (memory does not grow with its length); if it breaks part way, one warning, and it
    // starts over from the top.
    static Result<std::unique_ptr<Microphone>> fromFile(const std::string& path);
    ~Microphone() override;

    // The running microphone, if one is installed.
    static Microphone* current() { return s_current; }
    const std::shared_ptr<AudioClip>& clip() const { return m_clip; }
    void setMonitored(bool on) { m_stream->setMonitored(on); }
    // Whether frames are arriving now.
    bool live() const { return m_live; }

    const char* name() const override { return "microphone"; }
    int order() const override { return -5; }
    void beginFrame() override;

    static constexpr double kRetrySeconds = 2.0;

private:
    Microphone();
    void tryOpen();
    static void onCapture(void* user, const float* data, int frames);

    std::shared_ptr<AudioStream> m_stream;
    std::shared_ptr<AudioClip> m_clip;
    // Device mode.
    std::string m_backend, m_deviceName;
    std::unique_ptr<CaptureDevice> m_device;
    double m_nextTry = 0;
    bool m_warned = false;
    bool m_live = false;
    // File mode: the file played from the start in real time, looping, decoded a piece
    // at a time on the main thread (so the feed is the same on every run).
    bool nextPiece();
    bool m_fileMode = false;
    std::string m_filePath;
    std::unique_ptr<AudioFileReader> m_reader;
    std::vector<float> m_piece; // decoded, the file's channels
    size_t m_pieceAt = 0;       // frames of m_piece already fed
    int m_fileChannels = 1;
    bool m_fileWarned = false, m_fileDead = false;
    int64_t m_fed = 0;
    static inline Microphone* s_current = nullptr;
};
