/*
 * Decodes one packet at a time on a worker thread, with a mutex and one condition variable passing
 * the work across. Start stores a packet reference and sets busy_; Run decodes it, records both
 * results and clears busy_; Take or Drop waits for that and empties the slot for the next Start.
 * While busy_ is set, packet_, frame_ and the decoder belong to the worker.
 */
#include "zebconv/ffmpeg/ahead_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <system_error>

namespace zebconv {

AheadDecoder::~AheadDecoder() { Close(); }

bool AheadDecoder::Open(const AVCodecParameters* par, const AVRational& timeBase) {
  Close();
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (codec == nullptr) return false;
  decoder_ = avcodec_alloc_context3(codec);
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  if (decoder_ == nullptr || packet_ == nullptr || frame_ == nullptr ||
      avcodec_parameters_to_context(decoder_, par) < 0) {
    Close();
    return false;
  }
  // Frame threading would hold pictures back for later packets, but Run asks for the picture right
  // after its send.
  decoder_->thread_count = 1;
  // A picture it finds damaged is an error here, decoded again by the
  // source's own decoder.
  decoder_->err_recognition |= AV_EF_EXPLODE;
  decoder_->pkt_timebase = timeBase;
  if (avcodec_open2(decoder_, codec, nullptr) < 0) {
    Close();
    return false;
  }
  return true;
}

bool AheadDecoder::Holds(const AVPacket* p) const {
  return held_ && p->data == data_ && p->size == size_;
}

bool AheadDecoder::Start(const AVPacket* p) {
  // An empty packet is refused because FFmpeg takes one as the end of the stream and starts
  // draining.
  if (held_ || decoder_ == nullptr || p->size <= 0 || av_packet_ref(packet_, p) < 0) return false;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&AheadDecoder::Run, this);
    } catch (const std::system_error&) {
      av_packet_unref(packet_);
      return false;
    }
  }
  data_ = packet_->data;
  size_ = packet_->size;
  held_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    busy_ = true;
  }
  changed_.notify_all();
  return true;
}

void AheadDecoder::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stop_; });
    if (stop_) return;
    // Unlocked while decoding, so Start's caller can go on; busy_ stays set until the results are
    // stored.
    lock.unlock();
    // What the source's decoder does with one packet: the send, and one
    // receive for the picture it brings.
    const int sent = avcodec_send_packet(decoder_, packet_);
    const int received = sent >= 0 ? avcodec_receive_frame(decoder_, frame_) : AVERROR(EAGAIN);
    lock.lock();
    sent_ = sent;
    received_ = received;
    busy_ = false;
    changed_.notify_all();
  }
}

void AheadDecoder::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
}

void AheadDecoder::Release() {
  av_frame_unref(frame_);
  av_packet_unref(packet_);
  held_ = false;
  data_ = nullptr;
}

int AheadDecoder::Take(AVFrame* frame, int* received) {
  WaitIdle();
  *received = received_;
  if (sent_ >= 0 && received_ == 0) av_frame_move_ref(frame, frame_);
  Release();
  return sent_;
}

void AheadDecoder::Drop() {
  if (!held_) return;
  WaitIdle();
  Release();
}

void AheadDecoder::Close() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    // A decode under way finishes first; only then can its packet, frame and decoder be freed.
    thread_.join();
  }
  // With stop_ left set, a thread started after a new Open would end at once.
  held_ = busy_ = stop_ = false;
  data_ = nullptr;
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&decoder_);
}

}  // namespace zebconv
