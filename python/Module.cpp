// The extension module quillet._quillet: the check's report and the picture decoder for Python.
// Sources are read where they lie (a file by the engine, a buffer in place), and the GIL is
// released for every check and decode, so Python threads go on meanwhile.
#include <fcntl.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "picture/Picture.h"
#include "python/Batch.h"
#include "report/Report.h"

namespace py = pybind11;

namespace quillet::python {

namespace {

// The name a source in memory gets when none is given.
constexpr const char* MemoryName = "<bytes>";

// Texts of the engine are ISO-8859-1 bytes; every byte is the code point of its value.
py::str Latin1(std::string_view text) {
  // Latin-1 decoding accepts every byte value, so the content of a text cannot make it fail; a
  // null result means another Python error, such as lack of memory, and is passed on.
  PyObject* s = PyUnicode_DecodeLatin1(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr);
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// A file name goes back to Python as os.fsdecode gives it.
py::str FileName(const std::string& name) {
  // Bytes that are not valid in the file system encoding become surrogate escapes, so a name that
  // came in through PyUnicode_FSConverter goes back out unchanged.
  PyObject* s = PyUnicode_DecodeFSDefaultAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// The renderings are UTF-8 already (names that are no UTF-8 escaped by them).
py::str Utf8(const std::string& text) {
  // With "replace" an invalid sequence becomes U+FFFD instead of raising, so a stray byte does not
  // cost the whole rendering.
  PyObject* s = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// A source converted from Python: a path, or a buffer it holds until it is destroyed. Created
// and destroyed with the GIL held; what lies between may run without it.
class HeldSource {
 public:
  HeldSource() = default;
  HeldSource(const HeldSource&) = delete;
  HeldSource& operator=(const HeldSource&) = delete;
  // Only one of the two objects may release the buffer, so the one moved from gives up held_.
  // Source.Data stays valid, as it points into the exporter's memory and not into this object.
  HeldSource(HeldSource&& other) noexcept : Source(std::move(other.Source)), view_(other.view_), held_(other.held_) {
    other.held_ = false;
  }
  ~HeldSource() {
    // Skipped for paths, for sources moved from and after a failed PyObject_GetBuffer, as none of
    // them owns a buffer.
    if (held_) PyBuffer_Release(&view_);
  }

  // Raises TypeError for an object that is neither a path nor a contiguous buffer.
  static HeldSource From(py::handle object, const std::optional<std::string>& name) {
    HeldSource held;
    PyObject* o = object.ptr();
    // A bytes object goes on to the buffer branch, as PNG data and not as a path, although
    // PyUnicode_FSConverter would accept it. The same holds for an object that offers both a
    // buffer and __fspath__.
    if (PyUnicode_Check(o) || (!PyObject_CheckBuffer(o) && PyObject_HasAttrString(o, "__fspath__"))) {
      PyObject* encoded = nullptr;
      if (PyUnicode_FSConverter(o, &encoded) == 0) throw py::error_already_set();
      py::bytes path = py::reinterpret_steal<py::bytes>(encoded);
      held.Source.Name = std::string(path);
      held.Source.InMemory = false;
      // Shown stays empty when the given name equals the path; CheckSource then keeps the file
      // name that the check itself put in the report.
      if (name && *name != held.Source.Name) held.Source.Shown = *name;
      return held;
    }
    if (!PyObject_CheckBuffer(o)) {
      throw py::type_error(std::string("a PNG source is a path (str or os.PathLike) or a bytes-like object, not '") +
                           Py_TYPE(o)->tp_name + "'");
    }
    if (PyObject_GetBuffer(o, &held.view_, PyBUF_C_CONTIGUOUS) != 0) {
      // The exporter's own error is dropped, so that the caller sees a TypeError for every source
      // that cannot be used.
      PyErr_Clear();
      throw py::type_error(std::string("a buffer of '") + Py_TYPE(o)->tp_name +
                           "' that is not C-contiguous cannot be read in place");
    }
    // Set only once the buffer is acquired, or the destructor would release a view that was never
    // filled.
    held.held_ = true;
    held.Source.InMemory = true;
    held.Source.Data = static_cast<const uint8_t*>(held.view_.buf);
    held.Source.Size = static_cast<std::size_t>(held.view_.len);
    held.Source.Name = name ? *name : std::string(MemoryName);
    return held;
  }

  BatchSource Source;

 private:
  // While this view is held the exporter must keep its memory in place; a bytearray, for instance,
  // refuses to be resized.
  Py_buffer view_{};
  bool held_ = false;
};

// None means that no name was given. Anything else goes through PyUnicode_FSConverter, so str,
// bytes and os.PathLike are accepted, and the result is in the file system encoding, which
// FileName reverses.
std::optional<std::string> NameArg(const py::object& name) {
  if (name.is_none()) return std::nullopt;
  PyObject* encoded = nullptr;
  if (PyUnicode_FSConverter(name.ptr(), &encoded) == 0) throw py::error_already_set();
  return std::string(py::reinterpret_steal<py::bytes>(encoded));
}

unsigned ThreadCount(const py::object& threads) {
  // hardware_concurrency returns 0 when the number of cores is unknown, hence the lower bound of
  // 1.
  if (threads.is_none()) return std::max(1u, std::thread::hardware_concurrency());
  const long n = threads.cast<long>();
  if (n < 1) throw py::value_error("threads must be 1 or more");
  // Capped before it is narrowed to unsigned: 5000 becomes 1024.
  return static_cast<unsigned>(std::min(n, 1024L));
}

CheckOptions Options(bool png3) {
  CheckOptions options;
  options.Png3 = png3;
  return options;
}

// Runs one check on the calling thread. Whatever needs Python, the conversion of source and name,
// comes before the GIL is released. The order of declaration matters: unlocked is destroyed before
// held, so the GIL is back when held releases its buffer.
ReportPtr CheckOne(const py::object& source, bool png3, const py::object& name) {
  HeldSource held = HeldSource::From(source, NameArg(name));
  const CheckOptions options = Options(png3);
  py::gil_scoped_release unlocked;
  // Each thread that calls check() keeps one context: a small file's check then costs no
  // allocation of its buffers. The GIL is released, but a thread is in one check at a time.
  thread_local std::unique_ptr<CheckContext> ctx;
  if (!ctx) ctx = std::make_unique<CheckContext>();
  // The deleter gets no Graveyard, as no runner is involved, so the report is deleted directly
  // when Python lets go of it.
  return ReportPtr(CheckSource(*ctx, held.Source, options).release());
}

// The reports of a (possibly lazy) iterable of sources, in its order, checked on worker threads
// while at most `window` sources are in flight. An item is a source, or a (name, source) pair
// that gives the report its name. A failure of the iterable, or an item of a wrong type, is raised where its
// report would have come, after every report before it.
class ReportIterator {
 public:
  // source_ is initialised first, so an object that is not iterable raises before any thread is
  // started. The window has a floor of 64: 4 threads give 64, 8 threads give 128.
  ReportIterator(py::iterable sources, unsigned threads, bool png3)
      : source_(py::iter(std::move(sources))),
        window_(std::max<std::size_t>(64, std::size_t{16} * threads)),
        runner_(std::make_unique<BatchRunner>(threads, Options(png3))) {}
  // A loop left halfway ends here too: the workers are joined and the buffers released when Python
  // frees the iterator.
  ~ReportIterator() { Stop(); }

  // Returns the report of the oldest source in held_. The reports in ready_ belong to the front of
  // held_ in the same order, so both lose one entry per call. With a window of 64, new sources are
  // pulled once 48 or fewer are held, at least 16 at a time while the iterable lasts.
  ReportPtr Next() {
    // Refilled a quarter of the window at a time, so that sources go to the workers in batches.
    if (held_.size() <= window_ - window_ / 4) Fill();
    // With ready_ empty, every source in held_ is still in the runner, which gives TakeDone the
    // source in flight that it requires.
    if (ready_.empty()) {
      // Nothing held after Fill means that the iterable has ended or failed and every earlier
      // report is out, so a stored error is due now and not before.
      if (held_.empty()) {
        Stop();
        if (error_) {
          // Moved out first, so that the error is raised once and later calls end in
          // StopIteration. restore hands it back to the interpreter, and the new error_already_set
          // fetches it from there.
          py::error_already_set error = std::move(*error_);
          error_.reset();
          error.restore();
          throw py::error_already_set();
        }
        throw py::stop_iteration();
      }
      // Woken now and then to see whether Ctrl-C was pressed, as a long file may take a while.
      for (;;) {
        bool taken = false;
        {
          // The wait must not hold the GIL, or other Python threads would stand still for up to
          // 100 ms at a time. The block ends before PyErr_CheckSignals, which needs the GIL again.
          py::gil_scoped_release unlocked;
          taken = runner_->TakeDone(ready_, std::chrono::milliseconds(100));
        }
        if (taken) break;
        // A signal handler that raises ends this call only; held_ and the runner stay as they are,
        // so a later call can still return the same report.
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      }
    }
    ReportPtr report = std::move(ready_.front());
    ready_.pop_front();
    // Releases the source's buffer with the GIL held. Its report is done, so no worker reads from
    // it any more.
    held_.pop_front();
    return report;
  }

 private:
  // Pulls items until the window is full and submits them as one batch. Pulling runs the caller's
  // Python code, so the GIL is held throughout.
  void Fill() {
    if (!runner_) return;  // stopped: every later next() raises StopIteration
    std::vector<const BatchSource*> batch;
    batch.reserve(window_);  // so that no push below throws between the two lists
    while (!done_ && held_.size() < window_) {
      try {
        PyObject* item = PyIter_Next(source_.ptr());
        if (item == nullptr) {
          // PyIter_Next returns null both at the end and on failure; only a pending exception
          // tells the two apart.
          if (PyErr_Occurred()) throw py::error_already_set();
          done_ = true;
          break;
        }
        py::object owned = py::reinterpret_steal<py::object>(item);
        // The item itself may go after this: a path has been copied, and a buffer view keeps its
        // own reference to the exporter.
        held_.push_back(Convert(owned));
        batch.push_back(&held_.back().Source);
      } catch (py::error_already_set& e) {
        // Kept for Next, which raises it after the reports of the sources before it. Setting done_
        // ends the loop and keeps the iterable from being asked again.
        error_.emplace(std::move(e));
        done_ = true;
      } catch (const py::builtin_exception& e) {
        // Exceptions such as the type_error from HeldSource::From are C++ objects only, so far.
        // set_error makes one the current Python error, and the default constructor of
        // error_already_set then takes it over.
        e.set_error();
        error_.emplace();
        done_ = true;
      }
    }
    // Items converted before a failure are submitted as well, since their reports still come out
    // ahead of the error. An empty batch is ignored.
    runner_->Submit(batch);
    // Repeated on later calls without further effect, as Finish only sets a flag and wakes the
    // workers.
    if (done_) runner_->Finish();
  }

  static HeldSource Convert(const py::object& item) {
    // Only a tuple of exactly two items counts as a name and a source; its name may be None. A
    // list or a tuple of another length is taken as a source itself and judged by
    // HeldSource::From.
    if (PyTuple_Check(item.ptr()) && PyTuple_GET_SIZE(item.ptr()) == 2) {
      py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
      return HeldSource::From(pair[1], NameArg(pair[0]));
    }
    return HeldSource::From(item, std::nullopt);
  }

  // The workers are joined before the buffers they read are released.
  void Stop() {
    // The runner's destructor waits for the checks under way, so the GIL is released around it.
    // Sources not started yet are dropped. On a second call runner_ is null and this step is
    // skipped.
    if (runner_) {
      py::gil_scoped_release unlocked;
      runner_.reset();
    }
    // The runner closed its graveyard when it ended, so the deleter frees these reports at once.
    ready_.clear();
    held_.clear();
    done_ = true;
  }

  py::iterator source_;
  // Upper limit for held_, which also counts the sources whose reports already wait in ready_.
  const std::size_t window_;
  // Null once stopped, which is how Fill knows that nothing may be submitted any more.
  std::unique_ptr<BatchRunner> runner_;
  // The sources not yielded yet, oldest first; the runner reads each where it lies here, which
  // a deque keeps while sources come and go at its ends.
  std::deque<HeldSource> held_;
  std::deque<ReportPtr> ready_;  // the reports of the oldest of them, taken from the runner
  // Set when the iterable has ended or failed or the iterator was stopped; no item is pulled after
  // that.
  bool done_ = false;
  std::optional<py::error_already_set> error_;
};

// Bytes to decode: a file read where it lies, or a buffer held in place.
class PictureSource {
 public:
  // A failed open and anything but a regular file, such as a directory or a pipe, leave size_ at
  // -1, which Readable turns into false. The size is taken once, so bytes appended to the file
  // later are not read.
  explicit PictureSource(HeldSource held) : held_(std::move(held)) {
    if (!held_.Source.InMemory) {
      fd_ = ::open(held_.Source.Name.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st {};
      if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<int64_t>(st.st_size);
    } else {
      size_ = static_cast<int64_t>(held_.Source.Size);
    }
  }
  ~PictureSource() {
    if (fd_ >= 0) ::close(fd_);
  }
  PictureSource(const PictureSource&) = delete;
  PictureSource& operator=(const PictureSource&) = delete;

  bool Readable() const { return held_.Source.InMemory || size_ >= 0; }
  int64_t Size() const { return size_; }
  std::size_t Read(int64_t pos, uint8_t* out, std::size_t count) const {
    if (pos < 0 || pos >= size_) return 0;
    // Cut to what is left: with a size of 100, a read of 20 bytes at position 90 gives 10. The
    // test above guarantees that at least one byte is left.
    count = static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(count), size_ - pos));
    if (held_.Source.InMemory) {
      std::memcpy(out, held_.Source.Data + pos, count);
      return count;
    }
    std::size_t got = 0;
    // pread may deliver fewer bytes than asked for, hence the loop. At the end of the file or on
    // an error it stops, and the count of bytes read so far is returned.
    while (got < count) {
      const ssize_t n = ::pread(fd_, out + got, count - got, static_cast<off_t>(pos) + static_cast<off_t>(got));
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    return got;
  }

 private:
  HeldSource held_;
  int fd_ = -1;
  // -1 means no usable size; an empty file has size 0 and still counts as readable.
  int64_t size_ = -1;
};

std::shared_ptr<picture::Picture> Decode(const py::object& source, uint64_t maxBytes) {
  auto pic = std::make_shared<picture::Picture>();
  // Declared before the GIL is released and so destroyed after it is taken back, as releasing a
  // held buffer needs the GIL.
  PictureSource bytes(HeldSource::From(source, std::nullopt));
  py::gil_scoped_release unlocked;
  // A file that cannot be read gives a Picture with a Problem and no exception, whereas a source
  // of a wrong type has already raised in HeldSource::From.
  if (!bytes.Readable()) {
    pic->Problem = "Can't access file!";
    return pic;
  }
  // Capturing by reference is enough, as bytes outlives both calls that use the reader;
  // PictureSource cannot be copied in any case.
  const picture::ReadAtFn read = [&bytes](int64_t pos, uint8_t* out, std::size_t count) {
    return bytes.Read(pos, out, count);
  };
  picture::DecodeLimits limits;
  limits.MaxBytes = maxBytes;
  *pic = picture::DecodePicture(picture::WalkChunkSpans(read, bytes.Size()), read, limits);
  return pic;
}

// Must agree with kFrom in Pixels, where this count says how many entries of the colour type's row
// are used: 2 for type 4, which lists two.
int Channels(uint8_t colorType) {
  switch (colorType) {
    case 0: return 1;
    case 2: return 3;
    case 4: return 2;
    default: return 4;  // RGBA, and a palette's entries with their alpha
  }
}

// The picture in the file's own channels: 16-bit samples whole, lower depths as shown.
py::array Pixels(const picture::Picture& pic) {
  const std::size_t h = pic.Height, w = pic.Width, c = static_cast<std::size_t>(Channels(pic.ColorType));
  // Below 16 bits the values come from the expanded Rgba, so a palette picture gives its colours
  // and not its indices.
  if (pic.BitDepth != 16) {
    py::array_t<uint8_t> out({h, w, c});
    uint8_t* dst = out.mutable_data();
    // Which of R, G, B, A each channel is.
    static constexpr int kFrom[7][4] = {{0}, {}, {0, 1, 2}, {0, 1, 2, 3}, {0, 3}, {}, {0, 1, 2, 3}};
    // Colour type 4 takes bytes 0 and 3 of each RGBA pixel, so (80, 80, 80, 255) becomes (80,
    // 255). A type above 6 would lie outside the table and uses the row of type 6.
    const int* from = kFrom[pic.ColorType <= 6 ? pic.ColorType : 6];
    {
      py::gil_scoped_release unlocked;
      const uint8_t* src = pic.Rgba.data();
      for (std::size_t i = 0; i < h * w; ++i, src += 4)
        for (std::size_t k = 0; k < c; ++k) *dst++ = src[from[k]];
    }
    return out;
  }
  py::array_t<uint16_t> out({h, w, c});
  uint16_t* dst = out.mutable_data();
  py::gil_scoped_release unlocked;
  // A new numpy array is not initialised, and the loops below write nothing for damaged pixels, so
  // those keep the zeros set here.
  std::fill(dst, dst + h * w * c, uint16_t{0});
  if (pic.PassCount == 1) {
    const auto& layout = pic.Passes[0];
    for (std::size_t y = 0; y < h; ++y) {
      // Without interlacing a damaged row is damaged across its full width, so its first pixel
      // speaks for the rest.
      if (pic.Damaged(0, static_cast<uint32_t>(y))) continue;
      const uint8_t* row = pic.Raw.data() + layout.Offset + y * layout.RowBytes;
      uint16_t* line = dst + y * w * c;
      // PNG stores 16-bit samples high byte first: the bytes 0x12 0x34 give 0x1234.
      for (std::size_t i = 0; i < w * c; ++i) line[i] = static_cast<uint16_t>(row[2 * i] << 8 | row[2 * i + 1]);
    }
    return out;
  }
  // An interlaced image row is spread over several passes, so each pixel is looked up through
  // Samples. For a damaged pixel that returns nothing, and the copy leaves the zeros in place.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const std::vector<uint16_t> s = pic.Samples(x, y);
      std::copy(s.begin(), s.end(), dst + (std::size_t{y} * w + x) * c);
    }
  return out;
}

// The names are those of the Python enum Severity, so a repr shows what a script would write.
const char* SeverityName(Severity s) {
  switch (s) {
    case SevError: return "ERROR";
    case SevWarning: return "WARNING";
    case SevNotice: return "NOTICE";
    default: return "INFO";
  }
}

// Python's repr adds the quotes and escapes control characters, so a text with line breaks stays
// on one line.
std::string Repr(py::handle text) { return py::repr(text).cast<std::string>(); }

// Holds copies of two report fields, made when stop is read, so the Python object does not depend
// on the report staying alive.
struct StopInfo {
  StopKind Kind;
  std::string Text;
};

const char* StopName(StopKind kind) {
  switch (kind) {
    case StopKind::CannotAccess: return "CANNOT_ACCESS";
    case StopKind::PrematureEnd: return "PREMATURE_END";
    case StopKind::NotPng: return "NOT_PNG";
    case StopKind::Internal: return "INTERNAL";
    default: return "NONE";
  }
}

// Only a count of 1 goes without the s: 0 chunks, 1 chunk, 2 chunks.
std::string Plural(int64_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// A report as plain values, for pickle: reports go back from worker processes (Dask, Ray,
// multiprocessing) as they are. Texts travel as bytes, exactly; a message as its severity, its
// hint and its text, from which its code follows (version 1 carried the code itself).
constexpr int ReportStateVersion = 2;

// Serves states of version 1, where the code stood in the place of the hint. Codes other than
// these two give None.
MessageHint HintOfCode(std::string_view code) {
  if (code == "text-line") return MessageHint::TextLine;
  if (code == "text-keyword") return MessageHint::TextKeyword;
  return MessageHint::None;
}

// The order and number of the elements are the format, as ReportFromState reads them by index. A
// change here must be made there too, with a new ReportStateVersion, or states pickled earlier
// would be misread.
py::tuple ReportState(const Report& r) {
  py::list chunks;
  for (const ReportChunk& c : r.Chunks) {
    py::list messages;
    for (const ReportMessage& m : c.Messages)
      messages.append(py::make_tuple(static_cast<int>(m.Sev), static_cast<int>(m.Hint), py::bytes(m.Text)));
    chunks.append(py::make_tuple(c.Number, py::bytes(c.Type), c.Length, c.Offset, c.CrcOk, static_cast<int>(c.Worst),
                                 c.Ok, py::bytes(c.Contents), messages));
  }
  py::list prompts;
  for (const ReportPrompt& p : r.Prompts) prompts.append(py::make_tuple(py::bytes(p.Text), p.Answer));
  return py::make_tuple(ReportStateVersion, py::bytes(r.File), r.Size, py::bytes(r.Date), py::bytes(r.DateText),
                        py::bytes(r.ErrnoText), r.Png3, chunks, r.ErrorCount, r.WarningCount,
                        static_cast<int>(r.Stop), py::bytes(r.StopText), prompts);
}

Report ReportFromState(const py::tuple& t) {
  // A tuple of another length counts as version 0, which the next line refuses, so the fixed
  // indices into t below stay in range.
  const int version = t.size() == 13 ? t[0].cast<int>() : 0;
  if (version != 1 && version != ReportStateVersion) throw py::value_error("not a pickled Report of this version");
  auto text = [](py::handle h) { return std::string(h.cast<py::bytes>()); };
  auto severity = [](py::handle h) {
    const int v = h.cast<int>();
    // A number outside the enum would otherwise become a Severity without a name. The test relies
    // on SevError being the lowest value and SevInfo the highest.
    if (v < SevError || v > SevInfo) throw py::value_error("a pickled Report with a bad severity");
    return static_cast<Severity>(v);
  };
  Report r;
  r.File = text(t[1]);
  r.Size = t[2].cast<int64_t>();
  r.Date = text(t[3]);
  r.DateText = text(t[4]);
  r.ErrnoText = text(t[5]);
  r.Png3 = t[6].cast<bool>();
  for (py::handle ch : t[7].cast<py::list>()) {
    const py::tuple c = ch.cast<py::tuple>();
    ReportChunk k;
    k.Number = c[0].cast<int32_t>();
    k.Type = text(c[1]);
    k.Length = c[2].cast<int32_t>();
    k.Offset = c[3].cast<int64_t>();
    k.CrcOk = c[4].cast<bool>();
    k.Worst = severity(c[5]);
    k.Ok = c[6].cast<bool>();
    k.Contents = text(c[7]);
    for (py::handle mh : c[8].cast<py::list>()) {
      const py::tuple m = mh.cast<py::tuple>();
      MessageHint hint = MessageHint::None;
      if (version == 1) {
        // In version 1 this element is the code as bytes, in version 2 the hint as a number.
        hint = HintOfCode(text(m[1]));
      } else {
        const int h = m[1].cast<int>();
        // TextKeyword serves as the last hint; one added after it must raise this bound, or its
        // reports could be pickled but not read back.
        if (h < 0 || h > static_cast<int>(MessageHint::TextKeyword)) throw py::value_error("a pickled Report with a bad hint");
        hint = static_cast<MessageHint>(h);
      }
      k.AddMessage(severity(m[0]), text(m[2]), hint);
    }
    r.Chunks.push_back(std::move(k));
  }
  // The totals are taken as stored and not counted anew from the messages.
  r.ErrorCount = t[8].cast<int64_t>();
  r.WarningCount = t[9].cast<int64_t>();
  const int stop = t[10].cast<int>();
  // Internal is the upper bound here in the same way, so a new StopKind after it needs a change on
  // this line.
  if (stop < 0 || stop > static_cast<int>(StopKind::Internal)) throw py::value_error("a pickled Report with a bad stop");
  r.Stop = static_cast<StopKind>(stop);
  r.StopText = text(t[11]);
  for (py::handle ph : t[12].cast<py::list>()) {
    const py::tuple p = ph.cast<py::tuple>();
    r.Prompts.push_back(ReportPrompt{text(p[0]), p[1].cast<bool>()});
  }
  return r;
}

}  // namespace

}  // namespace quillet::python

// The name must be that of the built library, as Python looks for the function PyInit__quillet on
// import.
PYBIND11_MODULE(_quillet, m) {
  using namespace quillet;
  using namespace quillet::python;
  m.doc() = "The check and the picture decoder of Quillet (use the quillet package).";
  m.attr("__version__") = QUILLET_VERSION;

  // py::arithmetic allows comparison by order, so a script can write severity <= Severity.WARNING
  // to pick errors and warnings.
  py::enum_<Severity>(m, "Severity", py::arithmetic(),
                      "How serious a message is; a lower value is more serious.")
      .value("ERROR", SevError)
      .value("WARNING", SevWarning)
      .value("NOTICE", SevNotice)
      .value("INFO", SevInfo);

  py::enum_<StopKind>(m, "StopKind", "Why a check ended before the file's end.")
      .value("NONE", StopKind::None)
      .value("CANNOT_ACCESS", StopKind::CannotAccess)
      .value("PREMATURE_END", StopKind::PrematureEnd)
      .value("NOT_PNG", StopKind::NotPng)
      .value("INTERNAL", StopKind::Internal);

  py::class_<StopInfo>(m, "Stop", "Why a check ended early: its kind and the text the log shows.")
      .def_property_readonly("kind", [](const StopInfo& s) { return s.Kind; })
      .def_property_readonly("text", [](const StopInfo& s) { return Latin1(s.Text); })
      .def("__repr__", [](const StopInfo& s) {
        return std::string("Stop(") + StopName(s.Kind) + ", " + Repr(Latin1(s.Text)) + ")";
      });

  // No constructor is offered to Python; messages are reached through Chunk.messages, which hands
  // out references into the chunk.
  py::class_<ReportMessage>(m, "Message", "One line of a chunk's log.")
      .def_property_readonly("severity", [](const ReportMessage& msg) { return msg.Sev; })
      .def_property_readonly("code", [](const ReportMessage& msg) { return msg.Code(); },
                             "Stable code of the rule, e.g. 'crc-mismatch' (empty for a plain info line).")
      .def_property_readonly("text", [](const ReportMessage& msg) { return Latin1(msg.Text); })
      .def("__repr__", [](const ReportMessage& msg) {
        return std::string("Message(") + SeverityName(msg.Sev) + ", " + Repr(py::str(std::string(msg.Code()))) + ", " +
               Repr(Latin1(msg.Text)) + ")";
      });

  py::class_<ReportChunk>(m, "Chunk", "One chunk of the file, as a row of the grid.")
      .def_readonly("number", &ReportChunk::Number, "Position in the file, from 1.")
      .def_property_readonly("type", [](const ReportChunk& c) { return Latin1(c.Type); },
                             "The four type bytes, as they are in the file.")
      .def_readonly("length", &ReportChunk::Length, "Declared data length; -1 when the header could not be read.")
      .def_readonly("offset", &ReportChunk::Offset, "File offset of the chunk's length field.")
      .def_readonly("crc_ok", &ReportChunk::CrcOk)
      .def_readonly("ok", &ReportChunk::Ok, "False when the CRC fails or a message is an error.")
      .def_readonly("worst", &ReportChunk::Worst, "The most serious severity of its messages (the CRC aside).")
      .def_property_readonly("contents", [](const ReportChunk& c) { return Latin1(c.Contents); })
      .def_property_readonly("messages", [](py::object self) {
        const ReportChunk& c = self.cast<const ReportChunk&>();
        py::list out(c.Messages.size());
        // Each message refers into the chunk and keeps self alive, and a chunk taken from
        // Report.chunks keeps its report alive in turn. A single message kept by a script thus
        // holds the whole report in memory.
        for (std::size_t i = 0; i < c.Messages.size(); ++i)
          out[i] = py::cast(&c.Messages[i], py::return_value_policy::reference_internal, self);
        return out;
      })
      .def("__repr__", [](const ReportChunk& c) {
        std::string s = "Chunk(" + std::to_string(c.Number) + ", " + Repr(Latin1(c.Type)) +
                        ", length=" + std::to_string(c.Length) + ", offset=" + std::to_string(c.Offset) +
                        (c.CrcOk ? ", crc ok" : ", crc bad") + ", " + SeverityName(c.Worst) + ", " +
                        Plural(static_cast<int64_t>(c.Messages.size()), "message") + ")";
        return s;
      });

  // With ReportPtr as the holder, the end of the Python object runs ReportDeleter: a report from
  // check_many goes back to its runner's graveyard, while one from check or from a pickle has no
  // Graveyard and is deleted directly.
  py::class_<Report, ReportPtr>(m, "Report",
                     "The report of one check: the file's facts, its chunks with their messages, the totals and\n"
                     "why the check stopped early, if it did. to_dict() and text() give what quillet-cli prints.")
      .def_property_readonly("file", [](const Report& r) { return FileName(r.File); }, "The name as given.")
      .def_property_readonly("size", [](const Report& r) -> py::object {
        // Only a negative Size becomes None; an empty file gives the int 0.
        return r.Size < 0 ? py::none() : py::object(py::int_(r.Size));
      }, "Size in bytes; None when the file could not be opened.")
      .def_property_readonly("date", [](const Report& r) -> py::object {
        return r.Date.empty() ? py::none() : py::object(py::str(r.Date));
      }, "Last-write time in ISO 8601 with its UTC offset; None for bytes in memory.")
      .def_property_readonly("mode", [](const Report& r) { return r.Png3 ? "png3" : "classic"; })
      .def_property_readonly("ok", &Report::Ok, "No error message and no early stop.")
      .def_readonly("error_count", &Report::ErrorCount)
      .def_readonly("warning_count", &Report::WarningCount)
      .def_property_readonly("stop", [](const Report& r) -> py::object {
        // None instead of a Stop of kind NONE, so a script can simply test whether stop is set.
        if (r.Stop == StopKind::None) return py::none();
        return py::cast(StopInfo{r.Stop, r.StopText});
      }, "None, or why the check ended before the file's end.")
      .def_property_readonly("errno_text", [](const Report& r) -> py::object {
        return r.ErrnoText.empty() ? py::none() : py::object(py::str(r.ErrnoText));
      }, "The system's reason when the file could not be read.")
      .def_property_readonly("chunks", [](py::object self) {
        // Views into the report, which they keep alive: nothing is copied, and the report never
        // changes once made.
        const Report& r = self.cast<const Report&>();
        // The list starts with empty slots, so the loop has to fill every one before the list is
        // returned.
        py::list out(r.Chunks.size());
        for (std::size_t i = 0; i < r.Chunks.size(); ++i)
          out[i] = py::cast(&r.Chunks[i], py::return_value_policy::reference_internal, self);
        return out;
      })
      .def_property_readonly("prompts", [](const Report& r) {
        py::list out;
        for (const ReportPrompt& p : r.Prompts) out.append(py::make_tuple(Latin1(p.Text), p.Answer));
        return out;
      }, "The questions the check asked, each (text, answer); every one is answered yes.")
      .def("to_json", [](const Report& r) { return Utf8(ReportJson(r)); },
           "The object quillet-cli --json prints for the file, as one line of text.")
      .def("to_dict", [](const Report& r) {
        // Parsed from the same text that to_json returns, so the two cannot disagree.
        return py::module_::import("json").attr("loads")(Utf8(ReportJson(r)));
      }, "The object quillet-cli --json prints for the file, as a dict.")
      .def("text", [](const Report& r, const std::string& log) {
        // Tested before ReportText is called, so that a misspelt name raises ValueError.
        static const char* const kLogs[] = {"complete", "errors", "warnings", "errors-warnings", "none"};
        if (std::find_if(std::begin(kLogs), std::end(kLogs), [&](const char* l) { return log == l; }) == std::end(kLogs))
          throw py::value_error("log must be one of complete, errors, warnings, errors-warnings, none");
        return Utf8(ReportText(r, log));
      }, py::arg("log") = "complete",
           "What quillet-cli --log=LOG prints for the file: the labels, a blank line and the log.")
      .def(py::pickle(&ReportState, &ReportFromState))
      .def("__repr__", [](const Report& r) {
        // A file with one warning reads Report('a.png', ok, 5 chunks, 0 errors, 1 warning). With
        // errors but no early stop neither word is added, and the error count tells the result.
        std::string s = "Report(" + Repr(FileName(r.File)) + ", ";
        if (r.Png3) s += "png3, ";
        if (r.Stop != StopKind::None)
          s += std::string("stopped ") + StopName(r.Stop) + ", ";
        else if (r.Ok())
          s += "ok, ";
        s += Plural(static_cast<int64_t>(r.Chunks.size()), "chunk") + ", " + Plural(r.ErrorCount, "error") + ", " +
             Plural(r.WarningCount, "warning") + ")";
        return s;
      });

  // Only source may be given by position; png3 and name need their keywords.
  m.def("check", &CheckOne, py::arg("source"), py::kw_only(), py::arg("png3") = false, py::arg("name") = py::none(),
        R"doc(Checks one PNG file and returns its Report.

source: a path (str or os.PathLike), or any object with the buffer protocol (bytes,
    bytearray, memoryview, a C-contiguous numpy array, mmap), read in place without a copy.
png3: check by the PNG Third Edition rules and its registered extensions, as
    quillet-cli --png3 does; off, the classic rules.
name: the report's file name (default: the path as given, "<bytes>" for a buffer).

A file that cannot be read gives a report with its stop set (kind CANNOT_ACCESS), as the
command line does; a source of another type raises TypeError.)doc");

  // The object is its own iterator, so a second loop over it goes on where the first one stopped
  // and does not start again.
  py::class_<ReportIterator>(m, "ReportIterator", "The reports of check_many, in the order of its sources.")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &ReportIterator::Next);
  m.def("check_many", [](py::iterable sources, const py::object& threads, bool png3) {
    // A bad thread count raises at this call, and the workers start here too, but the first item
    // is pulled only by the first next().
    return std::make_unique<ReportIterator>(std::move(sources), ThreadCount(threads), png3);
  }, py::arg("sources"), py::kw_only(), py::arg("threads") = py::none(), py::arg("png3") = false,
        R"doc(Checks many PNG files on worker threads and yields their Reports in the order given.

sources: any iterable, also a lazy one (a generator), of sources as check() takes them, or
    of (name, source) pairs that give the report its name, as check()'s name does. Items are
    taken from it only as workers become free: at most a window of 16 files per thread (at
    least 64) is in flight, and each buffer is held only until its report has been yielded.
threads: worker threads (default: one per core). Once the sources run out, the workers
    left without a file help decode the image data of a big file still being checked.
png3: as for check().

An item of a wrong type raises TypeError, and an exception of the iterable is raised as it
is, each at its place in the order, after the reports before it.)doc");

  py::enum_<picture::Damage>(m, "Damage", "Why the first damaged row could not be decoded.")
      .value("NONE", picture::Damage::None)
      .value("DATA_MISSING", picture::Damage::DataMissing)
      .value("INVALID_STREAM", picture::Damage::InvalidStream)
      .value("STREAM_ENDED", picture::Damage::StreamEnded)
      .value("ILLEGAL_FILTER", picture::Damage::IllegalFilter);

  using picture::Picture;
  // The holder must stay a shared_ptr, as that is what Decode returns.
  py::class_<Picture, std::shared_ptr<Picture>>(m, "Picture",
      "The decoded image data of a PNG file, as the desktop program's image window shows it, with\n"
      "the rows that could not be decoded marked.")
      .def_property_readonly("problem", [](const Picture& p) -> py::object {
        return p.HasPixels() ? py::none() : py::object(Latin1(p.Problem));
      }, "None when pixels were decoded (some rows may be damaged); else why none could be.")
      .def_readonly("width", &Picture::Width)
      .def_readonly("height", &Picture::Height)
      .def_readonly("bit_depth", &Picture::BitDepth)
      .def_readonly("color_type", &Picture::ColorType)
      .def_readonly("interlaced", &Picture::Interlaced)
      .def_property_readonly("rgba", [](py::object self) -> py::object {
        const Picture& p = self.cast<const Picture&>();
        if (!p.HasPixels()) return py::none();
        const auto w = static_cast<py::ssize_t>(p.Width), h = static_cast<py::ssize_t>(p.Height);
        // Rows lie w * 4 bytes apart, pixels 4 and channels 1, so with a width of 10 row 2 starts
        // at byte 80. Passing self as the base makes numpy use Rgba in place and keeps the Picture
        // alive as long as the array.
        py::array_t<uint8_t> view({h, w, py::ssize_t{4}}, {w * 4, py::ssize_t{4}, py::ssize_t{1}}, p.Rgba.data(), self);
        // The array shares the Picture's own memory, from which pixels is computed too for depths
        // below 16, so a write would change later results.
        view.attr("setflags")(py::arg("write") = false);
        return view;
      }, "The window's picture: (height, width, 4) uint8 RGBA, read-only, without a copy.")
      .def_property_readonly("pixels", [](const Picture& p) -> py::object {
        if (!p.HasPixels()) return py::none();
        return Pixels(p);
      }, "(height, width, channels) in the file's channels (grey 1, grey and alpha 2, RGB 3, RGBA 4,\n"
         "a palette's entries 4): uint16 for 16-bit files, else uint8 as shown. Damaged rows are 0 at 16 bits.")
      .def_property_readonly("damage_mask", [](const Picture& p) -> py::object {
        if (!p.HasPixels()) return py::none();
        py::array_t<bool> mask({static_cast<py::ssize_t>(p.Height), static_cast<py::ssize_t>(p.Width)});
        bool* dst = mask.mutable_data();
        // DamageMask is empty when no row is damaged, so it is indexed only after that test, and
        // the result is then False throughout. Every element is written, as the new array starts
        // uninitialised.
        for (std::size_t i = 0; i < std::size_t{p.Width} * p.Height; ++i) dst[i] = !p.DamageMask.empty() && p.DamageMask[i] != 0;
        return mask;
      }, "(height, width) bool: True where a pixel belongs to a row that could not be decoded.")
      .def_property_readonly("damaged_rows", [](const Picture& p) {
        py::list rows;
        if (p.DamageMask.empty()) return rows;
        for (uint32_t y = 0; y < p.Height; ++y) {
          const uint8_t* line = p.DamageMask.data() + std::size_t{y} * p.Width;
          // The whole line is searched, since with interlacing a damaged pass row covers only some
          // pixels of its image row. A row is listed once, however many of its pixels are marked.
          if (std::find(line, line + p.Width, uint8_t{1}) != line + p.Width) rows.append(y);
        }
        return rows;
      }, "The image rows with a damaged pixel, top first.")
      .def_readonly("damaged_row_count", &Picture::DamagedRows, "Rows of all passes that could not be decoded.")
      .def_readonly("total_rows", &Picture::TotalRows, "Rows of all passes.")
      .def_readonly("damage_kind", &Picture::FirstDamage)
      .def_readonly("first_damaged_pass", &Picture::FirstDamagedPass)
      .def_readonly("first_damaged_pass_row", &Picture::FirstDamagedPassRow)
      .def_readonly("first_damaged_image_row", &Picture::FirstDamagedImageRow)
      .def_property_readonly("damage", [](const Picture& p) { return Latin1(p.DamageText()); },
                             "The line the image window shows under the picture.")
      .def("__repr__", [](const Picture& p) {
        if (!p.HasPixels()) return "Picture(problem=" + Repr(Latin1(p.Problem)) + ")";
        // Gives for example Picture(32x32, depth 8, colour type 6, 1 damaged row). DamagedRows
        // counts rows of all passes, so for an interlaced picture it can differ from the length of
        // damaged_rows.
        return "Picture(" + std::to_string(p.Width) + "x" + std::to_string(p.Height) + ", depth " +
               std::to_string(p.BitDepth) + ", colour type " + std::to_string(p.ColorType) +
               (p.Interlaced ? ", interlaced" : "") + ", " + Plural(p.DamagedRows, "damaged row") + ")";
      });

  // The default of max_bytes is read from DecodeLimits and follows a change there; the figure in
  // the help text is written by hand and does not.
  m.def("decode", &Decode, py::arg("source"), py::kw_only(), py::arg("max_bytes") = picture::DecodeLimits{}.MaxBytes,
        R"doc(Decodes the image data of a PNG file as the desktop program's image window does.

source: as for check(). The chunks are found by their headers, the first run of IDAT chunks
is inflated, unfiltered, de-interlaced and expanded; rows that cannot be decoded are marked.
max_bytes: memory for the pixels and the decoding together (the window's cap, 1 GiB); a
larger image gets a `problem` instead of pixels.

Returns a Picture: `pixels` (height, width, channels; uint8, or uint16 for 16-bit files),
`rgba` (the window's 8-bit RGBA picture), `damage_mask`, `damaged_rows` and `damage`, the
line the window shows (where the first damaged row is and why).)doc");
}
