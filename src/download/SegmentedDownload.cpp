// SPDX-License-Identifier: GPL-3.0-or-later
#include "SegmentedDownload.h"

#include "FFRemux.h"
#include "HlsPlaylist.h"
#include "WinHTTP.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quillor {

// The part file as the transfer writes it: blocks of a few kilobytes are
// gathered into large writes. The transfer rewinds its stream at the end;
// here that only writes out what is gathered.
class GatheringSink : public TStream {
public:
    // Holds a reference to the file it writes into, so the sink must go before that file does;
    // every place that drops both resets sink_ before file_. Reserving 1 MiB up front means
    // gathering never reallocates.
    explicit GatheringSink(TFileStream &file) : file_(file) { buffer_.reserve(kSize); }
    std::int64_t Write(const char *data, std::int64_t count) override
    {
        // When the new block would push the gathered bytes past 1 MiB, they are written out first.
        // For example, 900 KiB gathered plus a 512 KiB block flushes the 900 KiB and then gathers
        // the 512 KiB. A failed flush returns 0, so the transfer sees a short write.
        if (static_cast<std::int64_t>(buffer_.size()) + count > kSize && !Flush())
            return 0;
        // A block of 1 MiB or more goes straight to the file. The buffer is always empty by then:
        // either the flush above ran, or it held nothing and the block is exactly 1 MiB. So the
        // order of bytes in the file is kept.
        if (count >= kSize)
            return file_.Write(data, count);
        buffer_.insert(buffer_.end(), data, data + count);
        return count;
    }
    std::int64_t Read(char *, std::int64_t) override { return 0; }
    // Counts bytes already written plus those still gathered. Position equals Size because the
    // sink only ever appends.
    std::int64_t Size() const override { return file_.Size() + static_cast<std::int64_t>(buffer_.size()); }
    std::int64_t Position() const override { return Size(); }
    // The target is ignored: the transfer's rewind at its end only writes out what is gathered.
    bool Seek(std::int64_t) override { return Flush(); }
    // The buffer is emptied whether or not the write succeeded. A false result makes pieceDone
    // fail the fetch.
    bool Flush()
    {
        const auto n = static_cast<std::int64_t>(buffer_.size());
        const bool ok = n == 0 || file_.Write(buffer_.data(), n) == n;
        buffer_.clear();
        return ok;
    }
    // Drops gathered bytes unwritten, so a retry does not append what an earlier try left behind.
    void Discard() { buffer_.clear(); }

private:
    static constexpr std::int64_t kSize = 1024 * 1024;
    TFileStream &file_;
    std::vector<char> buffer_;
};

namespace {

// A key is 16 bytes; anything much larger is not a key.
constexpr std::int64_t kKeyLimit = 4096;
// An encrypted segment is held in memory to be decrypted; segments are a
// few seconds each, so this is generous.
constexpr std::int64_t kEncryptedSegmentLimit = 64ll * 1024 * 1024;
constexpr std::int32_t kDocumentTimeLimitMs = 120000;
constexpr int kTries = 3;

// Reads a whole stream into memory from its start. It sizes the array to Size(), rewinds, and
// reads until the array is full or a read returns nothing, then truncates to what was read. A null
// stream gives an empty array.
QByteArray streamBytes(TStream *stream)
{
    QByteArray bytes;
    if (!stream)
        return bytes;
    bytes.resize(static_cast<qsizetype>(stream->Size()));
    stream->Seek(0);
    std::int64_t got = 0;
    while (got < bytes.size()) {
        const std::int64_t n = stream->Read(bytes.data() + got, bytes.size() - got);
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(static_cast<qsizetype>(got));
    return bytes;
}

} // namespace

// For example, workBase "/tmp/x" and track 1 give "/tmp/x.part1"; track numbers follow the order
// of tracks_.
QString TSegmentedDownload::partName(const QString &workBase, int track)
{
    return workBase + QStringLiteral(".part%1").arg(track);
}

// All transfers of this object reuse this one component, and its callbacks route every outcome
// into onDone, onError or fail.
TSegmentedDownload::TSegmentedDownload(QObject *parent) : QObject(parent), http_(std::make_unique<TWinHTTP>())
{
    http_->AcceptTypes = "*/*";
    http_->Agent = "[Vellumor]";
    http_->InternetOptions = {TInternetOption::ioKeepConnection};
    http_->MinSpeedBytesPerSecond = 1024;
    http_->MinSpeedWindowMs = 30000;
    http_->ProgressInterval = 100;
    // Segments are megabytes each: large blocks mean fewer writes and events.
    http_->TransferBufferSize = 512 * 1024;
    http_->OnDone = [this](TWinHTTP &, const std::string &, std::int64_t, TStream *s) { onDone(s); };
    http_->OnAnyError = [this](TWinHTTP &) { onError(); };
    // abortReason_ is set when librariesLoaded or remuxDone aborts the transfer; an abort from
    // Stop leaves it empty and reads as "cancelled".
    http_->OnAborted = [this](TWinHTTP &) {
        fail(abortReason_.isEmpty() ? QStringLiteral("cancelled") : abortReason_);
    };
    // Only piece transfers count toward progress, so bytes of playlists and keys never appear in
    // the byte total.
    http_->OnProgress = [this](TWinHTTP &, const std::string &, std::int64_t, std::int64_t bytesRead, std::int32_t,
                               std::int32_t, std::uint8_t, float, TStream *) {
        if (step_ == Step::Piece)
            reportProgress(bytesRead);
    };
}

// Setting stop_ and abandoning the growing input makes a running copy end soon, and it is joined
// before the members its thread uses are destroyed. The transfer goes before sink_ and file_
// because it may be writing into the sink.
TSegmentedDownload::~TSegmentedDownload()
{
    *stop_ = true;
    if (growing_)
        growing_->Abandon();
    if (remux_.joinable())
        remux_.join();
    http_.reset();
    sink_.reset();
    file_.reset();
}

// Queues fn on the event loop. It runs only if the same run is still busy: fail, Load and Fetch
// each bump generation_, so work queued by an ended or replaced run is dropped.
template <class Fn> void TSegmentedDownload::post(Fn &&fn)
{
    const unsigned generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, fn = std::forward<Fn>(fn)]() mutable {
            if (busy_ && generation == generation_)
                fn();
        },
        Qt::QueuedConnection);
}

// Configures the shared component for one transfer and starts it. Every outcome arrives later
// through a callback or a posted fail, never from inside this call.
void TSegmentedDownload::request(Step step, const QUrl &url, std::int64_t start, std::int64_t length)
{
    if (*stop_)
        return post([this] { fail(QStringLiteral("cancelled")); });
    step_ = step;
    // Playlists and manifests are held in memory up to 8 MiB with a 120 s total time; keys get
    // 4096 bytes and the same time. Pieces get a 64 MiB memory cap and no total time.
    const bool document = step == Step::Document || step == Step::MediaPlaylist || step == Step::AudioPlaylist;
    http_->PublicHostsOnly = PublicHostsOnly;
    http_->URL = url.toString(QUrl::FullyEncoded).toStdString();
    http_->OutputStream = nullptr;
    http_->MemoryLimit = document ? kSegmentDocumentLimit : step == Step::Key ? kKeyLimit : kEncryptedSegmentLimit;
    http_->TotalTimeout = document || step == Step::Key ? kDocumentTimeLimitMs : 0;
    // Each try of a piece starts from the end of the last whole piece. Unencrypted pieces stream
    // through the sink; encrypted ones stay in memory (OutputStream null) to be decrypted in
    // pieceDone.
    if (step == Step::Piece) {
        // Whatever an earlier try left of this piece goes.
        sink_->Discard();
        file_->Truncate(trackBytes_);
        file_->Seek(trackBytes_);
        if (tracks_[track_].Pieces[piece_].Key < 0)
            http_->OutputStream = sink_.get();
    }
    // The range end is inclusive: start 1000 with length 500 asks for bytes 1000 to 1499. A length
    // of -1 or 0 fetches the whole resource.
    requestedLength_ = length;
    const bool ranged = length > 0;
    const bool started = ranged ? http_->ReadRange(static_cast<std::uint64_t>(start),
                                                   static_cast<std::uint64_t>(start + length - 1), false)
                                : http_->Read(false);
    if (!started)
        post([this] { fail(QStringLiteral("the transfer could not be started")); });
}

// Ignored while a Load or Fetch runs. Given text is parsed through post, so tableReady or failed
// always comes after Load has returned.
void TSegmentedDownload::Load(const QUrl &url, const QByteArray &text)
{
    if (busy_)
        return;
    ++generation_;
    busy_ = true;
    *stop_ = false;
    dropParts_ = false;
    workBase_.clear();
    source_ = url;
    variants_.clear();
    dash_ = DashManifest{};
    // Kept only when the source is itself a media playlist, so Fetch can reuse it without fetching
    // it again.
    sourceText_.clear();
    if (!text.isEmpty())
        post([this, text] { documentLoaded(text); });
    else
        request(Step::Document, url);
}

// The document's own bytes decide its kind, not its address. Each of the three kinds either fills
// variants_ or fails. busy_ and step_ are reset before tableReady so that its listener may call
// Fetch at once.
void TSegmentedDownload::documentLoaded(const QByteArray &text)
{
    QString error;
    switch (SegmentedKindOfText(text)) {
    case SegmentedKind::Hls:
        sourceIsDash_ = false;
        if (IsHlsMaster(text)) {
            HlsMaster master;
            if (!ParseHlsMaster(text, source_, master, &error))
                return fail(error);
            variants_ = master.Variants;
        } else {
            // A media playlist is its own single variant.
            HlsMedia media;
            if (!ParseHlsMedia(text, source_, media, &error))
                return fail(error);
            SegmentedVariant v;
            v.Playlist = source_;
            variants_ << v;
            sourceText_ = text;
        }
        break;
    case SegmentedKind::Dash:
        sourceIsDash_ = true;
        if (!ParseDashManifest(text, source_, dash_, &error))
            return fail(error);
        variants_ = DashVariants(dash_);
        break;
    case SegmentedKind::None:
        return fail(QStringLiteral("neither an HLS playlist nor a DASH manifest"));
    }
    busy_ = false;
    step_ = Step::Idle;
    emit tableReady();
}

// Three paths lead to the pieces. A DASH variant takes its tracks straight from the parsed
// manifest. A lone HLS media playlist reuses its kept text. Any other variant has its media
// playlist fetched.
void TSegmentedDownload::Fetch(int index, const QString &workBase,
                               std::function<QString(const QString &extension)> finalPath)
{
    if (busy_ || index < 0 || index >= variants_.size())
        return;
    ++generation_;
    busy_ = true;
    *stop_ = false;
    dropParts_ = false;
    abortReason_.clear();
    state_.reset();
    streaming_ = false;
    growing_.reset();
    chosen_ = index;
    workBase_ = workBase;
    finalPath_ = std::move(finalPath);
    tracks_.clear();
    keys_.clear();
    // Zeroed here; restoreState may bring back the count from an interrupted run.
    skipped_ = 0;
    clock_.start();
    const SegmentedVariant &v = variants_[index];
    if (sourceIsDash_) {
        // Video comes before audio, so a DASH video-and-audio variant always writes video to
        // part0.
        for (const int rep : {v.DashVideo, v.DashAudio})
            if (rep >= 0)
                tracks_ << dash_.Representations[rep].Track;
        post([this] { startPieces(); });
    } else if (!sourceText_.isEmpty() && v.Playlist == source_) {
        const QByteArray text = sourceText_;
        // playlistLoaded reads step_ to choose which playlist address serves as the base for
        // relative links.
        step_ = Step::MediaPlaylist;
        post([this, text] { playlistLoaded(text); });
    } else {
        request(Step::MediaPlaylist, v.Playlist);
    }
}

// Adds one track per HLS media playlist. When the variant has a separate audio playlist, the audio
// playlist is requested after the video one, making it track 1. Otherwise the pieces start.
void TSegmentedDownload::playlistLoaded(const QByteArray &text)
{
    const Step step = step_;
    const QUrl base = step == Step::AudioPlaylist ? variants_[chosen_].AudioPlaylist : variants_[chosen_].Playlist;
    HlsMedia media;
    QString error;
    if (!ParseHlsMedia(text, base, media, &error))
        return fail(error);
    tracks_ << media.Track;
    if (!media.EndList)
        emit note(QStringLiteral("a live playlist: only the %1 segments it lists now are saved")
                      .arg(media.Track.MediaCount()));
    if (step == Step::MediaPlaylist && !variants_[chosen_].AudioPlaylist.isEmpty())
        return post([this] { request(Step::AudioPlaylist, variants_[chosen_].AudioPlaylist); });
    startPieces();
}

// Keys are fetched lazily, so each track gets an empty slot per key. When the counters cannot be
// restored from the state file, old parts are removed and the fetch starts over.
void TSegmentedDownload::startPieces()
{
    for (const SegmentTrack &t : tracks_)
        keys_ << QList<QByteArray>(t.Keys.size());
    track_ = 0;
    piece_ = 0;
    tries_ = 0;
    doneBytes_ = 0;
    trackBytes_ = 0;
    if (!restoreState()) {
        for (int t = 0; t < tracks_.size(); ++t)
            QFile::remove(partName(workBase_, t));
    }
    // Speed counts only this session's bytes. For example, resuming at 40 MB and reaching 50 MB
    // after 5 s gives 2 MB/s.
    sessionStartBytes_ = doneBytes_ + trackBytes_;
    if (!openTrackFile())
        return;
    // Separate tracks (and DASH's whole files, whose index may sit at their
    // end) are copied once they are complete.
    streaming_ = !sourceIsDash_ && tracks_.size() == 1;
    if (streaming_) {
        growing_ = std::make_shared<GrowingInput>();
        // A resumed part's whole segments are readable by the copy at once.
        growing_->Commit(trackBytes_);
    }
    // nextPiece can fail at once, which bumps generation_; the copy is then not launched for a run
    // that has already ended.
    const unsigned generation = generation_;
    nextPiece();
    // The engine decrypts and copies: its libraries load while the first
    // request is under way (they take a few hundredths of a second), and
    // before any answer is handled.
    if (busy_ && generation == generation_ && librariesLoaded() && streaming_)
        launchRemux(true);
}

// On failure the fetch stops with the load error: through an abort when a transfer is running,
// otherwise directly. It returns false either way.
bool TSegmentedDownload::librariesLoaded()
{
    if (FFLoader().LibrarySetLoaded(RemuxLibraries) || FFLoader().LoadLibrarySet(RemuxLibraries))
        return true;
    const QString reason =
        QStringLiteral("the media libraries cannot be loaded: ") + QString::fromStdString(FFLoader().LastLoadError());
    *stop_ = true;
    if (http_->Busy()) {
        abortReason_ = reason;
        http_->Abort(false, false); // OnAborted fails the fetch
    } else {
        fail(reason);
    }
    return false;
}

// The old sink goes before file_ is replaced, because it refers to that file. The part file is cut
// back to trackBytes_, dropping the tail of a segment that an interrupted run left unfinished.
bool TSegmentedDownload::openTrackFile()
{
    sink_.reset();
    file_ = std::make_unique<TFileStream>(partName(workBase_, track_).toStdString(), false);
    sink_ = std::make_unique<GatheringSink>(*file_);
    if (!file_->IsOpen() || !file_->Truncate(trackBytes_) || !file_->Seek(trackBytes_)) {
        fail(QStringLiteral("cannot write %1: %2")
                 .arg(partName(workBase_, track_), QString::fromLocal8Bit(std::strerror(file_->Error()))));
        return false;
    }
    return true;
}

// Skipped segments count as done. For example, with tracks of 10 and 8 media segments, track_ 1
// and piece_ 3, and an init section at piece 0, done is 10 + 2 = 12 and total is 18.
void TSegmentedDownload::reportProgress(std::int64_t inFlight)
{
    int done = 0, total = 0;
    for (int t = 0; t < tracks_.size(); ++t) {
        const int media = tracks_[t].MediaCount();
        total += media;
        if (t < track_)
            done += media;
    }
    if (track_ < tracks_.size())
        for (int p = 0; p < piece_ && p < tracks_[track_].Pieces.size(); ++p)
            done += tracks_[track_].Pieces[p].Init ? 0 : 1;
    const std::int64_t bytes = doneBytes_ + trackBytes_ + inFlight;
    const double seconds = clock_.elapsed() / 1000.0;
    const double speed = seconds > 0 ? double(bytes - sessionStartBytes_) / seconds : 0;
    emit progress(done, total, bytes, speed);
}

void TSegmentedDownload::nextPiece()
{
    if (*stop_)
        return fail(QStringLiteral("cancelled"));
    // Steps past finished tracks, including tracks without pieces. Each track adds its bytes to
    // doneBytes_ and has its file closed before the next one opens.
    while (track_ < tracks_.size() && piece_ >= tracks_[track_].Pieces.size()) {
        doneBytes_ += trackBytes_;
        trackBytes_ = 0;
        sink_.reset();
        file_.reset();
        ++track_;
        piece_ = 0;
        if (track_ < tracks_.size() && !openTrackFile())
            return;
    }
    reportProgress(0);
    if (*stop_) // a listener of the progress may have stopped us
        return;
    // All files are closed before the copy, so every gathered byte is on disk.
    if (track_ >= tracks_.size()) {
        sink_.reset();
        file_.reset();
        return startRemux();
    }
    const SegmentPiece &p = tracks_[track_].Pieces[piece_];
    // Each key is fetched once per track and cached. After it arrives, nextPiece runs again and
    // requests the piece itself.
    if (p.Key >= 0 && keys_[track_][p.Key].isEmpty()) {
        pendingKey_ = p.Key;
        return request(Step::Key, tracks_[track_].Keys[p.Key].Url);
    }
    request(Step::Piece, p.Url, p.RangeStart, p.RangeLength);
}

// Parsing is posted rather than done inside the component's callback.
void TSegmentedDownload::onDone(TStream *stream)
{
    switch (step_) {
    case Step::Document: {
        const QByteArray text = streamBytes(stream);
        post([this, text] { documentLoaded(text); });
        break;
    }
    case Step::MediaPlaylist:
    case Step::AudioPlaylist: {
        const QByteArray text = streamBytes(stream);
        post([this, text] { playlistLoaded(text); });
        break;
    }
    case Step::Key: {
        const QByteArray key = streamBytes(stream);
        // The 16-byte check happens before the key is stored, so a wrong answer never reaches
        // decryption.
        if (key.size() != 16)
            return fail(QStringLiteral("the AES-128 key at %1 is not 16 bytes long")
                            .arg(tracks_[track_].Keys[pendingKey_].Url.toString()));
        keys_[track_][pendingKey_] = key;
        post([this] { nextPiece(); });
        break;
    }
    case Step::Piece:
        pieceDone(stream);
        break;
    default:
        break;
    }
}

// An encrypted piece is checked against the requested range, decrypted in place, and written at
// trackBytes_; the write uses the size the decrypt call leaves in size. An unencrypted piece is
// measured by how much the file grew.
void TSegmentedDownload::pieceDone(TStream *stream)
{
    const SegmentPiece &p = tracks_[track_].Pieces[piece_];
    std::int64_t bytes = 0;
    if (p.Key >= 0) {
        QByteArray data = streamBytes(stream);
        if (requestedLength_ > 0 && data.size() != requestedLength_)
            return fail(QStringLiteral("the server did not honour the byte range of %1").arg(p.Url.toString()));
        const QByteArray &key = keys_[track_][p.Key];
        std::int64_t size = data.size();
        if (!DecryptAes128Cbc(reinterpret_cast<const std::uint8_t *>(key.constData()),
                              reinterpret_cast<const std::uint8_t *>(p.Iv.constData()),
                              reinterpret_cast<std::uint8_t *>(data.data()), size))
            return fail(QStringLiteral("segment %1 cannot be decrypted with its key").arg(p.Url.toString()));
        file_->Seek(trackBytes_);
        if (file_->Write(data.constData(), size) != size)
            return fail(QStringLiteral("cannot write %1: %2")
                            .arg(partName(workBase_, track_), QString::fromLocal8Bit(std::strerror(file_->Error()))));
        bytes = size;
    } else {
        // The component rewinds the stream at the end: the size tells.
        if (!sink_->Flush())
            return fail(QStringLiteral("cannot write %1: %2")
                            .arg(partName(workBase_, track_), QString::fromLocal8Bit(std::strerror(file_->Error()))));
        // For example, a file of 3 500 000 bytes after a piece, with trackBytes_ 3 000 000, means
        // the piece brought 500 000 bytes.
        bytes = file_->Size() - trackBytes_;
        if (requestedLength_ > 0 && bytes != requestedLength_)
            return fail(QStringLiteral("the server did not honour the byte range of %1").arg(p.Url.toString()));
    }
    pieceFinished(bytes);
}

// The limit is checked before piece_ advances. The state is saved after it advances, so a resumed
// run starts with the next piece. The copy is allowed to read only up to whole pieces.
void TSegmentedDownload::pieceFinished(std::int64_t bytes)
{
    trackBytes_ += bytes;
    if (doneBytes_ + trackBytes_ > TotalLimit)
        return fail(QStringLiteral("the stream is larger than the limit of %1 bytes").arg(TotalLimit));
    ++piece_;
    tries_ = 0;
    saveState();
    if (growing_)
        growing_->Commit(trackBytes_);
    post([this] { nextPiece(); });
}

// A playlist or key error fails at once. A refused media segment is left out and the fetch moves
// on. A refused init section is neither skipped nor retried, so it fails the fetch.
void TSegmentedDownload::onError()
{
    const QString reason = QString::fromStdString(http_->LastError());
    if (step_ != Step::Piece) {
        const QString what = step_ == Step::Key ? QStringLiteral("the key") : QStringLiteral("the playlist");
        return fail(QStringLiteral("cannot get %1: %2").arg(what, reason));
    }
    const SegmentPiece &p = tracks_[track_].Pieces[piece_];
    if (reason.startsWith(QLatin1String("refused")) && !p.Init) {
        ++skipped_;
        emit note(QStringLiteral("segment %1 left out: %2").arg(p.Url.toString(), reason));
        ++piece_;
        tries_ = 0;
        saveState();
        return post([this] { nextPiece(); });
    }
    // ++tries_ makes three tries in all: the first two errors retry, the third fails. "larger
    // than" answers are not retried.
    if (++tries_ < kTries && !reason.startsWith(QLatin1String("refused")) &&
        !reason.startsWith(QLatin1String("larger than")))
        return post([this] { nextPiece(); });
    fail(QStringLiteral("segment %1 failed: %2").arg(p.Url.toString(), reason));
}

void TSegmentedDownload::startRemux()
{
    step_ = Step::Remux;
    int media = 0;
    for (const SegmentTrack &t : tracks_)
        media += t.MediaCount();
    // This also fails when the tracks hold no media segments at all, since 0 >= 0.
    if (skipped_ >= media)
        return fail(QStringLiteral("every segment was refused"));
    if (!librariesLoaded())
        return;
    if (streaming_)
        growing_->Complete(); // the copy under way reads to the end now
    else
        launchRemux(false);
}

// Part files go in as inputs in track order. The copy writes "<work>.out" plus the extension it
// chooses. Any earlier copy thread is joined before a new one is started.
void TSegmentedDownload::launchRemux(bool streaming)
{
    std::vector<std::string> inputs;
    for (int t = 0; t < tracks_.size(); ++t)
        inputs.push_back(partName(workBase_, t).toStdString());
    std::vector<std::shared_ptr<GrowingInput>> growing;
    if (streaming)
        growing.push_back(growing_);
    const std::string scratch = (workBase_ + QStringLiteral(".out")).toStdString();
    const unsigned generation = generation_;
    auto stop = stop_;
    if (remux_.joinable())
        remux_.join();
    remux_ = std::thread([this, inputs, growing, scratch, generation, stop] {
        const RemuxResult r = RemuxWithoutReencoding(
            inputs, [&](const std::string &extension) { return scratch + extension; }, stop.get(), growing);
        const QString error = QString::fromStdString(r.error);
        const QString path = QString::fromStdString(r.path);
        const bool ok = r.ok;
        // The result is handed to the main thread, which joins the finished thread. The result is
        // used only if the run it belongs to is still current.
        QMetaObject::invokeMethod(
            this,
            [this, generation, ok, error, path] {
                if (remux_.joinable())
                    remux_.join();
                if (busy_ && generation == generation_)
                    remuxDone(ok, error, path);
            },
            Qt::QueuedConnection);
    });
}

// A result that arrives before the fetch has reached Remux can come only from the streaming copy.
// It ends the fetch instead of saving.
void TSegmentedDownload::remuxDone(bool ok, const QString &error, const QString &path)
{
    if (step_ != Step::Remux) {
        // A copy that ends while its input is still being fetched has met
        // data it cannot read: the fetch stops with its reason.
        if (ok)
            QFile::remove(path);
        *stop_ = true;
        abortReason_ = QStringLiteral("the streams cannot be copied: ") + (ok ? QStringLiteral("ended early") : error);
        if (http_->Busy())
            http_->Abort(false, false);
        else
            fail(abortReason_);
        return;
    }
    if (!ok)
        return fail(*stop_ ? QStringLiteral("cancelled") : QStringLiteral("the streams cannot be copied: ") + error);
    // The extension keeps its dot, for example ".mp4".
    const QString extension = path.mid(path.lastIndexOf(QLatin1Char('.')));
    QString target;
    // The name is taken again if another file took it meanwhile; nothing
    // that exists is ever replaced (rename refuses an existing target).
    bool moved = false;
    // finalPath_ is asked again on each try, so it can offer a new name; after 100 refusals the
    // output is removed.
    for (int tries = 0; tries < 100 && !moved; ++tries) {
        target = finalPath_ ? finalPath_(extension) : workBase_ + extension;
        moved = QFile::rename(path, target);
    }
    if (!moved) {
        QFile::remove(path);
        return fail(QStringLiteral("cannot write %1").arg(target));
    }
    cleanUp();
    busy_ = false;
    step_ = Step::Idle;
    growing_.reset();
    emit saved(target);
}

// Removes the part files and both state files. Called after a save, or from fail when the parts
// are to be dropped.
void TSegmentedDownload::cleanUp()
{
    sink_.reset();
    file_.reset();
    state_.reset();
    for (int t = 0; t < tracks_.size(); ++t)
        QFile::remove(partName(workBase_, t));
    QFile::remove(workBase_ + QStringLiteral(".state"));
    QFile::remove(workBase_ + QStringLiteral(".state.new"));
}

// A running transfer is aborted, and OnAborted fails the run. During Remux, the copy sees stop_
// and its result fails as "cancelled". Otherwise the failure is posted.
void TSegmentedDownload::Stop(bool keepParts)
{
    if (!busy_)
        return;
    *stop_ = true;
    dropParts_ = !keepParts;
    if (http_->Busy())
        http_->Abort(false, false); // OnAborted fails the fetch
    else if (step_ != Step::Remux)
        post([this] { fail(QStringLiteral("cancelled")); });
}

// Acts only once per run. Bumping generation_ discards queued steps, and files are closed before
// parts may be removed.
void TSegmentedDownload::fail(const QString &reason)
{
    if (!busy_)
        return;
    busy_ = false;
    ++generation_;
    step_ = Step::Idle;
    sink_.reset();
    file_.reset();
    state_.reset();
    if (growing_)
        growing_->Abandon(); // the copy under way ends without a file
    growing_.reset();
    // Wait for that copy: it removes its unfinished output as it ends, and
    // the folder must be as the end says once the end is told. Abandoned
    // or stopped, it ends within one read or write.
    if (remux_.joinable()) {
        *stop_ = true;
        remux_.join();
    }
    if (dropParts_ && !workBase_.isEmpty())
        cleanUp();
    emit failed(reason);
}

} // namespace quillor
