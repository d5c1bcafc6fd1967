#include "zebconv/ffmpeg/stream_choice.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <string>

#include "zebconv/console.h"

namespace zebconv {

namespace {

// The most bytes of a title the line shows.
constexpr size_t kMaxTitle = 64;

AVMediaType TypeOf(const AVStream* st) { return st->codecpar->codec_type; }

bool IsCover(const AVStream* st) { return (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0; }

// The index of the n-th stream (from 1) of `type`, or -1.
int NthStream(const AVFormatContext* f, AVMediaType type, int n) {
  for (unsigned i = 0; i < f->nb_streams; ++i) {
    if (TypeOf(f->streams[i]) == type && --n == 0) return static_cast<int>(i);
  }
  return -1;
}

// The first stream of `type`, a real picture for video; -1 when none.
int FirstStream(const AVFormatContext* f, AVMediaType type) {
  for (unsigned i = 0; i < f->nb_streams; ++i) {
    const AVStream* st = f->streams[i];
    if (TypeOf(st) == type && !(type == AVMEDIA_TYPE_VIDEO && IsCover(st))) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The picture stream a player shows: FFmpeg's best, unless that is a cover
// and a real picture stream exists (then the first of those marked default,
// or the first of them).
int BestPicture(const AVFormatContext* f) {
  int best = av_find_best_stream(const_cast<AVFormatContext*>(f), AVMEDIA_TYPE_VIDEO, -1, -1,
                                 nullptr, 0);
  if (best >= 0 && !IsCover(f->streams[best])) return best;
  int real = -1;
  for (unsigned i = 0; i < f->nb_streams; ++i) {
    const AVStream* st = f->streams[i];
    if (TypeOf(st) != AVMEDIA_TYPE_VIDEO || IsCover(st)) continue;
    if ((st->disposition & AV_DISPOSITION_DEFAULT) != 0) return static_cast<int>(i);
    if (real < 0) real = static_cast<int>(i);
  }
  return real >= 0 ? real : best;
}

// A title as the line shows it: control characters made spaces, cut
// (between whole characters) when it is long.
std::string Printable(const char* text) {
  std::string s;
  for (const char* p = text; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (s.size() >= kMaxTitle && (c & 0xC0) != 0x80) {
      s += "...";
      break;
    }
    s += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
  }
  return s;
}

const char* Tag(const AVStream* st, const char* key) {
  const AVDictionaryEntry* e = av_dict_get(st->metadata, key, nullptr, 0);
  return e != nullptr && e->value != nullptr && e->value[0] != '\0' ? e->value : nullptr;
}

}  // namespace

bool ChooseStreams(const AVFormatContext* file, bool firstStreams, int videoNumber,
                   int audioNumber, Console& console, StreamChoice* choice) {
  *choice = StreamChoice();
  if (videoNumber > 0) {
    choice->video = NthStream(file, AVMEDIA_TYPE_VIDEO, videoNumber);
    if (choice->video < 0) {
      console.ErrText("there is no video stream %d\n", videoNumber);
      return false;
    }
  } else {
    choice->video = firstStreams ? FirstStream(file, AVMEDIA_TYPE_VIDEO) : BestPicture(file);
  }
  choice->cover = choice->video >= 0 && IsCover(file->streams[choice->video]);
  if (audioNumber > 0) {
    choice->audio = NthStream(file, AVMEDIA_TYPE_AUDIO, audioNumber);
    if (choice->audio < 0) {
      console.ErrText("there is no audio stream %d\n", audioNumber);
      return false;
    }
  } else if (firstStreams) {
    choice->audio = FirstStream(file, AVMEDIA_TYPE_AUDIO);
  } else {
    // The sound of the picture's program (a transport stream may carry
    // several programs).
    const int related = choice->video >= 0 && !choice->cover ? choice->video : -1;
    const int best = av_find_best_stream(const_cast<AVFormatContext*>(file), AVMEDIA_TYPE_AUDIO,
                                         -1, related, nullptr, 0);
    choice->audio = best >= 0 ? best : FirstStream(file, AVMEDIA_TYPE_AUDIO);
  }
  return true;
}

bool HasStreamChoice(const AVFormatContext* file) {
  return NthStream(file, AVMEDIA_TYPE_VIDEO, 2) >= 0 || NthStream(file, AVMEDIA_TYPE_AUDIO, 2) >= 0;
}

std::string StreamsLine(const AVFormatContext* file, const StreamChoice& choice) {
  std::string line = "streams :";
  int videos = 0, audios = 0;
  bool first = true;
  for (unsigned i = 0; i < file->nb_streams; ++i) {
    const AVStream* st = file->streams[i];
    const bool video = TypeOf(st) == AVMEDIA_TYPE_VIDEO;
    if (!video && TypeOf(st) != AVMEDIA_TYPE_AUDIO) continue;
    line += first ? " " : ", ";
    first = false;
    line += video ? "video " + std::to_string(++videos) : "audio " + std::to_string(++audios);
    line += " ";
    line += avcodec_get_name(st->codecpar->codec_id);
    const char* language = Tag(st, "language");
    if (language != nullptr && std::string(language) != "und") line += " " + Printable(language);
    if (const char* title = Tag(st, "title")) line += " \"" + Printable(title) + "\"";
    if (video && IsCover(st)) line += " cover";
    if ((st->disposition & AV_DISPOSITION_DEFAULT) != 0) line += " default";
    if (static_cast<int>(i) == choice.video || static_cast<int>(i) == choice.audio) {
      line += " (chosen)";
    }
  }
  if (first) line += " none";
  return line + "\n";
}

}  // namespace zebconv
