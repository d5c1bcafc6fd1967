// A second decoder of an intra-only picture stream, on a thread of its own:
// the movie source hands it the next packet it will send (one a shown
// picture needs) while its own decoder decodes the current one, and takes
// the outcome when it gets to that packet, as if its own decoder had
// decoded it. Only for codecs whose pictures do not depend on each other
// (MJPEG), so that the outcome is the same on either decoder.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;
struct AVPacket;
struct AVRational;

namespace zebconv {

class AheadDecoder {
 public:
  AheadDecoder() = default;
  ~AheadDecoder();
  AheadDecoder(const AheadDecoder&) = delete;
  AheadDecoder& operator=(const AheadDecoder&) = delete;

  // Opens a decoder of the stream's parameters, its packets stamped in
  // `timeBase` (one thread, no FFmpeg threads). False: there is none to have.
  bool Open(const AVCodecParameters* par, const AVRational& timeBase);
  // Whether a packet is held (being decoded or decoded, not yet taken).
  bool Holding() const { return held_; }
  // Whether the packet held is `p` (its bytes, which stay referenced while
  // held, so no other packet has them).
  bool Holds(const AVPacket* p) const;
  // Starts decoding a reference to `p` when nothing is held. False when
  // that cannot be (held, no memory, no thread): the caller decodes it.
  bool Start(const AVPacket* p);
  // Waits for the packet held and gives what decoding it gave, as the
  // source's decoder would have: the send's result, and (where that is not
  // negative) the receive's result in `*received` with the picture in
  // `frame` (unreferenced before) when that is 0. Nothing is held after.
  int Take(AVFrame* frame, int* received);
  // Waits for the packet held, if any, and forgets it.
  void Drop();
  // Ends the thread and frees the decoder; Open may follow.
  void Close();

 private:
  void Run();
  // Until the thread has done with the packet held.
  void WaitIdle();
  // Forgets the packet held and what it gave.
  void Release();
  AVCodecContext* decoder_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  const uint8_t* data_ = nullptr;  // the bytes of the packet held
  int size_ = 0;
  bool held_ = false;  // the caller's: set by Start, cleared by Take and Drop
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;  // guarded: the thread is decoding the packet held
  bool stop_ = false;  // guarded
  int sent_ = 0, received_ = 0;
};

}  // namespace zebconv
