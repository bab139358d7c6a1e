// The sound device through SDL2: its queue is kept a fraction of a second ahead.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "audio_output.h"

namespace mml2voz {
namespace audio {

namespace {

constexpr int kRate = 44100;
constexpr std::size_t kChunk = 4096;                         // samples made at a time
constexpr Uint32 kAhead = kRate / 4 * sizeof(std::int16_t);  // bytes queued ahead: 0.25 s

// While SDL looks for a device, the sound libraries beneath it print their own complaints on
// standard error; the player says once what failed, in SDL's words.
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

 private:
  int saved_;
};

}  // namespace

Outcome play(const Fill& fill, std::string& reason) {
  // Ctrl-C ends the program as it ends any other; SDL is not to catch it.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec have{};
  {
    QuietErrors quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      reason = SDL_GetError();
      return Outcome::kNoDevice;
    }
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 2048;
    // SDL converts to whatever the device takes.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  }
  if (device == 0) {
    reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return Outcome::kNoDevice;
  }
  SDL_PauseAudioDevice(device, 0);
  std::vector<std::int16_t> chunk(kChunk);
  Outcome outcome = Outcome::kPlayed;
  for (;;) {
    if (SDL_GetQueuedAudioSize(device) >= kAhead) {
      SDL_Delay(10);
      continue;
    }
    const std::size_t n = fill(chunk.data(), chunk.size());
    if (n == 0) break;
    if (SDL_QueueAudio(device, chunk.data(), static_cast<Uint32>(n * sizeof(std::int16_t))) != 0) {
      reason = SDL_GetError();
      outcome = Outcome::kFailed;
      break;
    }
  }
  while (outcome == Outcome::kPlayed && SDL_GetQueuedAudioSize(device) > 0) SDL_Delay(10);
  // What the device holds past the queue, a buffer's worth, is heard before it closes.
  if (outcome == Outcome::kPlayed) SDL_Delay(1000 * have.samples / kRate + 20);
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return outcome;
}

}  // namespace audio
}  // namespace mml2voz
