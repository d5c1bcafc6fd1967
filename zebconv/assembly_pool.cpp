#include "zebconv/assembly_pool.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "zebconv/stable.h"
#include "zebconv/zeb_writer.h"

namespace zebconv {

namespace {

enum class JobState { kFree, kWaiting, kWorking, kDone };

struct Job {
  AssemblyJob job;
  std::vector<uint8_t> picture, sound;
  JobState state = JobState::kFree;
  bool ok = false;
  uint64_t serial = 0;  // its place among the frames handed over
  FrameAssembly assembly;
};

}  // namespace

struct PoolState {
  std::vector<std::thread> threads;
  std::vector<std::unique_ptr<PictureMaker>> makers;  // one per thread, or none
  std::mutex mutex;
  std::condition_variable work;  // a job is waiting, or stop
  std::condition_variable done;  // a job is done
  bool stop = false;
  std::vector<std::unique_ptr<Job>> jobs;
  size_t oldest = 0;  // the job handed over first (when any is)
  size_t handed = 0;  // jobs handed over and not taken out
  // The same for every frame.
  bool interleaved = false;
  int w = 0, h = 0;
  bool dither = false, mono = false;
  Encoding encoding = Encoding::kDefault;
  // -STABLE: the frames before, and which frame's turn it is to be
  // stabilized (frames are handed over, and take their turns, in order).
  std::unique_ptr<StableCodes> stable;
  uint64_t handedOver = 0;
  uint64_t turn = 0;
  std::condition_variable turnDone;
};

namespace {

void Work(PoolState& s, PictureMaker* maker) {
  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    // The oldest waiting job first, so that frames come out in order.
    Job* job = nullptr;
    s.work.wait(lock, [&s, &job] {
      if (s.stop) return true;
      for (size_t i = 0; i < s.handed; ++i) {
        Job& j = *s.jobs[(s.oldest + i) % s.jobs.size()];
        if (j.state == JobState::kWaiting) {
          job = &j;
          return true;
        }
      }
      return false;
    });
    if (s.stop) return;
    job->state = JobState::kWorking;
    // The loop leaves a job alone until it is done.
    lock.unlock();
    // The stabilizer takes the frames one after the other: each waits for
    // the one before it. The frames before are always being worked on (the
    // oldest waiting job is taken first), so the wait ends.
    // A frame whose picture could not be made passes its turn.
    const auto settle = [&s, job](uint8_t* codes) {
      std::unique_lock<std::mutex> turn(s.mutex);
      s.turnDone.wait(turn, [&s, job] { return s.stop || s.turn == job->serial; });
      if (s.stop) return;
      turn.unlock();
      if (codes != nullptr) {
        s.stable->Stabilize(codes, job->picture.data(), s.w, s.h, s.mono, job->job.source);
      }
      turn.lock();
      ++s.turn;
      s.turnDone.notify_all();
    };
    job->job.pictureFailed = job->job.makePicture && (maker == nullptr || !maker->Make(job->job));
    if (job->job.pictureFailed && s.stable) settle(nullptr);
    const bool ok =
        !job->job.pictureFailed &&
        job->assembly.Make(s.interleaved, job->picture.data(), s.w, s.h, job->sound.data(),
                           job->job.count, s.dither, s.mono, s.encoding,
                           s.stable ? std::function<void(uint8_t*)>(settle) : nullptr);
    lock.lock();
    job->ok = ok;
    job->state = JobState::kDone;
    s.done.notify_all();
  }
}

}  // namespace

AssemblyPool::AssemblyPool() = default;

AssemblyPool::~AssemblyPool() {
  if (s_ == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->stop = true;
  }
  s_->work.notify_all();
  s_->turnDone.notify_all();
  for (std::thread& t : s_->threads) t.join();
}

bool AssemblyPool::Start(int threads, int jobs, size_t pictureBytes, size_t soundBytes,
                         bool interleaved, int w, int h, bool dither, bool mono,
                         Encoding encoding, bool stable, int64_t maxStep,
                         const PictureMakers& makers) {
  if (s_ != nullptr || threads <= 0 || jobs <= 0) return false;
  auto s = std::make_unique<PoolState>();
  s->interleaved = interleaved;
  s->w = w;
  s->h = h;
  s->dither = dither;
  s->mono = mono;
  s->encoding = encoding;
  try {
    if (stable) {
      s->stable = std::make_unique<StableCodes>();
      s->stable->SetMaxStep(maxStep);
    }
    for (int i = 0; i < jobs; ++i) {
      auto job = std::make_unique<Job>();
      job->picture.resize(pictureBytes);
      job->sound.resize(soundBytes);
      job->job.picture = job->picture.data();
      job->job.sound = job->sound.data();
      job->job.index = i;
      s->jobs.push_back(std::move(job));
    }
    for (int i = 0; makers != nullptr && i < threads; ++i) {
      s->makers.push_back(makers());
      if (s->makers.back() == nullptr) return false;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  s_ = std::move(s);
  for (int i = 0; i < threads; ++i) {
    try {
      PictureMaker* maker = s_->makers.empty() ? nullptr : s_->makers[i].get();
      s_->threads.emplace_back(Work, std::ref(*s_), maker);
    } catch (const std::system_error&) {
      break;
    }
  }
  if (s_->threads.empty()) {
    s_.reset();
    return false;
  }
  return true;
}

bool AssemblyPool::Running() const { return s_ != nullptr; }

bool AssemblyPool::Full() const { return s_->handed == s_->jobs.size(); }

bool AssemblyPool::Pending() const { return s_->handed != 0; }

AssemblyJob& AssemblyPool::Next() {
  // With 4 jobs, oldest 3 and 2 handed over, this is job (3 + 2) % 4 = 1. On a full ring it would
  // be the oldest job again, perhaps still in work.
  return s_->jobs[(s_->oldest + s_->handed) % s_->jobs.size()]->job;
}

void AssemblyPool::HandOver() {
  {
    std::lock_guard<std::mutex> lock(s_->mutex);
    Job& job = *s_->jobs[(s_->oldest + s_->handed) % s_->jobs.size()];
    job.state = JobState::kWaiting;
    job.serial = s_->handedOver++;
    ++s_->handed;
  }
  s_->work.notify_one();
}

const uint8_t* AssemblyPool::TakeOldest(AssemblyJob* note) {
  std::unique_lock<std::mutex> lock(s_->mutex);
  Job& job = *s_->jobs[s_->oldest];
  s_->done.wait(lock, [&job] { return job.state == JobState::kDone; });
  job.state = JobState::kFree;
  s_->oldest = (s_->oldest + 1) % s_->jobs.size();
  --s_->handed;
  *note = job.job;
  // The job is already marked free, but workers pick only waiting jobs, so its frame stays
  // untouched until it is handed over again.
  return job.ok ? job.assembly.frame() : nullptr;
}

}  // namespace zebconv
