// The sound device through the system's own waveOut: a few buffers, each refilled when the
// device has played it.
// mmsystem.h needs the types of windows.h before it.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <vector>

#include "audio_output.h"

namespace mml2voz {
namespace audio {

namespace {

// Plays 16-bit mono sound pulled from `fill` until that returns 0 samples. The flags in each
// header, set by the driver as well as here, tell whether a buffer is free, still playing or
// played. Once `fill` runs dry, the buffers still out are waited for; a failed write skips that
// wait and cuts them off.
constexpr DWORD kRate = 44100;
constexpr std::size_t kChunk = 4096;  // samples per buffer
// 4096 samples at 44100 Hz last about 93 ms, so four full buffers hold about 0.37 s.
constexpr int kBuffers = 4;

std::string error_text(MMRESULT r) {
  char text[MAXERRORLENGTH] = {};
  if (waveOutGetErrorTextA(r, text, sizeof text) != MMSYSERR_NOERROR) return "waveOut error";
  return text;
}

}  // namespace

Outcome play(const Fill& fill, std::string& reason) {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = kRate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = kRate * 2;
  HWAVEOUT device = nullptr;
  MMRESULT r = waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
  if (r != MMSYSERR_NOERROR) {
    reason = error_text(r);
    return Outcome::kNoDevice;
  }
  // The driver keeps pointers into both vectors while a buffer plays, so neither may be resized
  // before the reset below.
  std::vector<std::vector<std::int16_t>> samples(kBuffers, std::vector<std::int16_t>(kChunk));
  std::vector<WAVEHDR> headers(kBuffers);
  for (WAVEHDR& h : headers) h = WAVEHDR{};
  Outcome outcome = Outcome::kPlayed;
  bool more = true;
  while (more && outcome == Outcome::kPlayed) {
    bool queued = false;
    for (int i = 0; i < kBuffers && more; ++i) {
      WAVEHDR& h = headers[i];
      // A header not yet written has no flags and is filled at once.
      if (h.dwFlags & WHDR_PREPARED) {
        if (!(h.dwFlags & WHDR_DONE)) continue;
        waveOutUnprepareHeader(device, &h, sizeof h);
      }
      const std::size_t n = fill(samples[i].data(), kChunk);
      if (n == 0) {
        more = false;
        break;
      }
      h = WAVEHDR{};
      h.lpData = reinterpret_cast<LPSTR>(samples[i].data());
      // A short fill plays just its n samples: 1000 give 2000 bytes.
      h.dwBufferLength = static_cast<DWORD>(n * sizeof(std::int16_t));
      r = waveOutPrepareHeader(device, &h, sizeof h);
      if (r == MMSYSERR_NOERROR) r = waveOutWrite(device, &h, sizeof h);
      if (r != MMSYSERR_NOERROR) {
        reason = error_text(r);
        outcome = Outcome::kFailed;
        break;
      }
      queued = true;
    }
    if (!queued) Sleep(10);
  }
  // The buffers written are heard to their end.
  for (WAVEHDR& h : headers) {
    while (outcome == Outcome::kPlayed && (h.dwFlags & WHDR_PREPARED) && !(h.dwFlags & WHDR_DONE))
      Sleep(10);
  }
  // Reset marks pending buffers done; unpreparing one still queued would fail, and so would
  // closing the device.
  waveOutReset(device);
  for (WAVEHDR& h : headers)
    if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(device, &h, sizeof h);
  waveOutClose(device);
  return outcome;
}

}  // namespace audio
}  // namespace mml2voz
