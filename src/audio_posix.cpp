// The sound device on Linux and other POSIX systems: through SDL2 where it is installed, else
// through ALSA's library. Both are loaded when a song is played, by their versioned names, so
// that the program itself needs the C library alone: it runs on a system without either, where
// -o and --timing work and playing says that there is no sound library.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "audio_output.h"

namespace mml2voz {
namespace audio {

namespace {

constexpr int kRate = 44100;
constexpr std::size_t kChunk = 4096;  // samples made at a time
constexpr const char kSdlLibrary[] = "libSDL2-2.0.so.0";
constexpr const char kAlsaLibrary[] = "libasound.so.2";

// While a library looks for a device, the sound libraries beneath it print their own
// complaints on standard error; the player says once what failed, in the library's words.
class QuietErrors {
 public:
  QuietErrors() : saved_(::dup(2)) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
    if (null >= 0) ::close(null);
  }
  ~QuietErrors() {
    if (saved_ < 0) return;
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  int saved_;
};

// A shared library opened by its name as the dynamic loader finds it, and its functions looked
// up by name. It is never closed: its threads may outlive the device, and the program ends
// soon after.
class Library {
 public:
  explicit Library(const char* name) : name_(name), handle_(::dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) missing_ = ::dlerror();
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  template <typename Function>
  void find(Function*& function, const char* symbol) {
    function = nullptr;
    if (!handle_) return;
    void* found = ::dlsym(handle_, symbol);
    if (!found) {
      if (missing_.empty()) missing_ = std::string(name_) + " has no " + symbol;
      return;
    }
    function = reinterpret_cast<Function*>(found);
  }
  // Empty where the library and every function asked for were found; else why not.
  const std::string& missing() const { return missing_; }

 private:
  const char* name_;
  void* handle_;
  std::string missing_;
};

// SDL2: its queue is kept a fraction of a second ahead.
struct Sdl {
  explicit Sdl(Library& l) {
    l.find(set_hint, "SDL_SetHint");
    l.find(init_subsystem, "SDL_InitSubSystem");
    l.find(quit_subsystem, "SDL_QuitSubSystem");
    l.find(get_error, "SDL_GetError");
    l.find(open_device, "SDL_OpenAudioDevice");
    l.find(pause_device, "SDL_PauseAudioDevice");
    l.find(queued_size, "SDL_GetQueuedAudioSize");
    l.find(queue_audio, "SDL_QueueAudio");
    l.find(close_device, "SDL_CloseAudioDevice");
    l.find(delay, "SDL_Delay");
  }
  decltype(SDL_SetHint)* set_hint;
  decltype(SDL_InitSubSystem)* init_subsystem;
  decltype(SDL_QuitSubSystem)* quit_subsystem;
  decltype(SDL_GetError)* get_error;
  decltype(SDL_OpenAudioDevice)* open_device;
  decltype(SDL_PauseAudioDevice)* pause_device;
  decltype(SDL_GetQueuedAudioSize)* queued_size;
  decltype(SDL_QueueAudio)* queue_audio;
  decltype(SDL_CloseAudioDevice)* close_device;
  decltype(SDL_Delay)* delay;
};

Outcome play_sdl(const Sdl& sdl, const Fill& fill, std::string& reason) {
  constexpr Uint32 kAhead = kRate / 4 * sizeof(std::int16_t);  // bytes queued ahead: 0.25 s
  // Ctrl-C ends the program as it ends any other; SDL is not to catch it.
  sdl.set_hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec have{};
  {
    QuietErrors quiet;
    if (sdl.init_subsystem(SDL_INIT_AUDIO) != 0) {
      reason = sdl.get_error();
      return Outcome::kNoDevice;
    }
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 2048;
    // SDL converts to whatever the device takes.
    device = sdl.open_device(nullptr, 0, &want, &have, 0);
  }
  if (device == 0) {
    reason = sdl.get_error();
    sdl.quit_subsystem(SDL_INIT_AUDIO);
    return Outcome::kNoDevice;
  }
  sdl.pause_device(device, 0);
  std::vector<std::int16_t> chunk(kChunk);
  Outcome outcome = Outcome::kPlayed;
  for (;;) {
    if (sdl.queued_size(device) >= kAhead) {
      sdl.delay(10);
      continue;
    }
    const std::size_t n = fill(chunk.data(), chunk.size());
    if (n == 0) break;
    if (sdl.queue_audio(device, chunk.data(), static_cast<Uint32>(n * sizeof(std::int16_t))) != 0) {
      reason = sdl.get_error();
      outcome = Outcome::kFailed;
      break;
    }
  }
  while (outcome == Outcome::kPlayed && sdl.queued_size(device) > 0) sdl.delay(10);
  // What the device holds past the queue, a buffer's worth, is heard before it closes.
  if (outcome == Outcome::kPlayed) sdl.delay(1000 * have.samples / kRate + 20);
  sdl.close_device(device);
  sdl.quit_subsystem(SDL_INIT_AUDIO);
  return outcome;
}

// ALSA's library: the few parts of its interface used here, as its header declares them (the
// interface of libasound.so.2 has kept them unchanged since its first release).
struct AlsaPcm;
using AlsaFrames = long;
enum AlsaValues : int {
  kAlsaPlayback = 0,  // SND_PCM_STREAM_PLAYBACK
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  kAlsaS16 = 3,  // SND_PCM_FORMAT_S16_BE
#else
  kAlsaS16 = 2,  // SND_PCM_FORMAT_S16_LE
#endif
  kAlsaInterleaved = 3,  // SND_PCM_ACCESS_RW_INTERLEAVED
};

struct Alsa {
  explicit Alsa(Library& l) {
    l.find(open, "snd_pcm_open");
    l.find(set_params, "snd_pcm_set_params");
    l.find(writei, "snd_pcm_writei");
    l.find(recover, "snd_pcm_recover");
    l.find(drain, "snd_pcm_drain");
    l.find(close, "snd_pcm_close");
    l.find(error_text, "snd_strerror");
  }
  int (*open)(AlsaPcm** pcm, const char* name, int stream, int mode);
  int (*set_params)(AlsaPcm* pcm, int format, int access, unsigned channels, unsigned rate,
                    int soft_resample, unsigned latency_us);
  AlsaFrames (*writei)(AlsaPcm* pcm, const void* buffer, unsigned long frames);
  int (*recover)(AlsaPcm* pcm, int error, int silent);
  int (*drain)(AlsaPcm* pcm);
  int (*close)(AlsaPcm* pcm);
  const char* (*error_text)(int error);
};

// ALSA: its default device, a quarter of a second of latency, written to as it takes samples.
Outcome play_alsa(const Alsa& alsa, const Fill& fill, std::string& reason) {
  AlsaPcm* pcm = nullptr;
  int r;
  {
    QuietErrors quiet;
    r = alsa.open(&pcm, "default", kAlsaPlayback, 0);
    // ALSA converts to whatever the device takes.
    if (r >= 0) r = alsa.set_params(pcm, kAlsaS16, kAlsaInterleaved, 1, kRate, 1, 250000);
  }
  if (r < 0) {
    reason = std::string("ALSA's default device: ") + alsa.error_text(r);
    if (pcm) alsa.close(pcm);
    return Outcome::kNoDevice;
  }
  std::vector<std::int16_t> chunk(kChunk);
  Outcome outcome = Outcome::kPlayed;
  while (outcome == Outcome::kPlayed) {
    const std::size_t n = fill(chunk.data(), chunk.size());
    if (n == 0) break;
    for (std::size_t done = 0; done < n;) {
      const AlsaFrames written = alsa.writei(pcm, chunk.data() + done, n - done);
      if (written >= 0) {
        done += static_cast<std::size_t>(written);
        continue;
      }
      // An underrun or a suspended device is taken up again; anything else ends the song.
      const int recovered = alsa.recover(pcm, static_cast<int>(written), 1);
      if (recovered < 0) {
        reason = alsa.error_text(recovered);
        outcome = Outcome::kFailed;
        break;
      }
    }
  }
  if (outcome == Outcome::kPlayed) alsa.drain(pcm);
  alsa.close(pcm);
  return outcome;
}

}  // namespace

Outcome play(const Fill& fill, std::string& reason) {
  Library sdl_library(kSdlLibrary);
  const Sdl sdl(sdl_library);
  if (sdl_library.missing().empty()) return play_sdl(sdl, fill, reason);
  Library alsa_library(kAlsaLibrary);
  const Alsa alsa(alsa_library);
  if (alsa_library.missing().empty()) return play_alsa(alsa, fill, reason);
  reason = sdl_library.missing() + "; " + alsa_library.missing();
  return Outcome::kNoLibrary;
}

}  // namespace audio
}  // namespace mml2voz
