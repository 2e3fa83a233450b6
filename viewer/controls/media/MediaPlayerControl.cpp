#include "viewer/controls/media/MediaPlayerControl.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QPainter>
#include <QVideoFrame>
#include <QtGlobal>
#include <chrono>
#include <cmath>

#include "platform/com/qt/QObjectDispatch.h"
#include "viewer/controls/ViewerTexts.h"
#include "viewer/controls/media/MediaSource.h"
#include "viewer/controls/media/VideoPicture.h"

namespace catalogo {
namespace {

using namespace std::chrono_literals;

// The area says that the file is opening once it has taken this long.
constexpr std::chrono::milliseconds kOpeningNotice = 500ms;

}  // namespace

VideoArea::VideoArea(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

// The sink waits for its frame signal to return before it takes the next frame, and only for a
// while: a slot that took long (converting the frame on a busy machine) would make it fail the
// whole file. So the slot only keeps the newest frame; painting converts it. A frame that
// another replaced before it was painted is never converted.
void VideoArea::Show(QVideoSink& sink) {
  connect(&sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
    pending_ = frame;
    fresh_ = true;
    update();
  });
}

void VideoArea::paintEvent(QPaintEvent*) {
  if (fresh_) {
    shown_ = PictureOf(pending_);
    pending_ = QVideoFrame();
    fresh_ = false;
  }
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (shown_.isNull()) return;
  QRect shown(QPoint(), shown_.size().scaled(size(), Qt::KeepAspectRatio));
  shown.moveCenter(rect().center());
  painter.drawImage(shown, shown_);
}

MediaPlayerControl::MediaPlayerControl() : window_(new QWidget) {
  // A click anywhere on the control, its video area included, gives it the focus: the keys that
  // follow are the control's, not the movie's.
  window_->setFocusPolicy(Qt::ClickFocus);
  video_ = new VideoArea(window_);
  controls_ = new QWidget(window_);
  auto* play = new QPushButton(tr("Play"), controls_);
  auto* pause = new QPushButton(tr("Pause"), controls_);
  auto* stop = new QPushButton(tr("Stop"), controls_);
  position_ = new QSlider(Qt::Horizontal, controls_);
  auto* row = new QHBoxLayout(controls_);
  row->setContentsMargins(2, 2, 2, 2);
  row->addWidget(play);
  row->addWidget(pause);
  row->addWidget(stop);
  row->addWidget(position_, 1);
  // In place of the video when the file cannot be played.
  message_ = new QLabel(window_);
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  message_->hide();
  auto* column = new QVBoxLayout(window_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(video_, 1);
  column->addWidget(message_, 1);
  column->addWidget(controls_);

  connect(play, &QPushButton::clicked, this, &MediaPlayerControl::Play);
  connect(pause, &QPushButton::clicked, this, &MediaPlayerControl::Pause);
  connect(stop, &QPushButton::clicked, this, &MediaPlayerControl::Stop);
  connect(position_, &QSlider::sliderMoved, this, [this](int ms) { player_->setPosition(ms); });
  video_->Show(videoSink_);
  watch_.setInterval(250ms);
  connect(&watch_, &QTimer::timeout, this, &MediaPlayerControl::Watch);
  openingNotice_.setSingleShot(true);
  openingNotice_.setInterval(kOpeningNotice);
  connect(&openingNotice_, &QTimer::timeout, this, &MediaPlayerControl::TellOpening);
  NewPlayer();
}

// The player's signals are cut first: stopping it reports a position and a state, which must
// reach neither the control's window nor scripts any more.
MediaPlayerControl::~MediaPlayerControl() {
  DropPlayer();
  delete window_.data();
}

// The feed is abandoned before the back end stops: its reads end at once as at the end of the
// file, so the back end's state changes never wait for the medium. A player still opening is not
// stopped (the back end would wait for a first picture that never comes), only released.
void MediaPlayerControl::DropPlayer() {
  StopOpening();
  watch_.stop();
  stalled_ = false;
  playWanted_ = false;
  if (player_) player_->disconnect();
  if (feed_) feed_->Abandon();
  feed_.reset();
  if (!player_) return;
  if (!Opening()) player_->stop();
  player_->setVideoSink(nullptr);
  player_->setAudioOutput(nullptr);
  player_.reset();
}

// Each file gets a player of its own, so that what the media back end still reports about the
// file before (a late error) cannot be taken for the new one's.
void MediaPlayerControl::NewPlayer() {
  DropPlayer();
  player_ = std::make_unique<QMediaPlayer>();
  // Without an audio output the player cannot decode sound at all.
  player_->setAudioOutput(&audio_);
  player_->setVideoSink(&videoSink_);
  QMediaPlayer* p = player_.get();
  connect(p, &QMediaPlayer::durationChanged, position_, [this](qint64 ms) { position_->setRange(0, static_cast<int>(ms)); });
  connect(p, &QMediaPlayer::positionChanged, position_, [this](qint64 ms) {
    if (!position_->isSliderDown()) position_->setValue(static_cast<int>(ms));
  });
  connect(p, &QMediaPlayer::playbackStateChanged, this, [this] { ReportState(); });
  // Whatever the back end learns of the file while it opens is progress.
  connect(p, &QMediaPlayer::durationChanged, this, &MediaPlayerControl::OpeningProgressed);
  connect(p, &QMediaPlayer::bufferProgressChanged, this, &MediaPlayerControl::OpeningProgressed);
  connect(p, &QMediaPlayer::metaDataChanged, this, &MediaPlayerControl::OpeningProgressed);
  connect(p, &QMediaPlayer::tracksChanged, this, &MediaPlayerControl::OpeningProgressed);
  connect(p, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    if (Opening()) {
      OpeningProgressed();
    } else {
      StopOpening();
      if (!HasError() && !stalled_) ShowPicture();
    }
    if (status == QMediaPlayer::EndOfMedia) emit EndOfStream(0);
    if (status == QMediaPlayer::LoadedMedia) emit OpenStateChange(6);
    if (status == QMediaPlayer::InvalidMedia && !HasError()) {
      Fail(kCannotPlay, player_->errorString());
    } else {
      ReportState();
    }
  });
  connect(p, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
    if (!HasError()) Fail(kCannotPlay, text);
  });
}

bool MediaPlayerControl::Load(com::PropertyBag& bag) {
  com::Variant flag(true);
  if (bag.Read(u"AUTOSTART", flag) == com::S_OK) autoStart_ = flag.boolValue();
  flag = com::Variant(true);
  if (bag.Read(u"SHOWCONTROLS", flag) == com::S_OK) SetShowControls(flag.boolValue());
  com::Variant name(std::u16string{});
  for (const char16_t* key : {u"FILENAME", u"SRC", u"URL"}) {
    if (bag.Read(key, name) == com::S_OK) {
      Open(QString::fromStdU16String(name.stringValue()));
      break;
    }
  }
  return true;
}

void MediaPlayerControl::Open(const QString& fileName) {
  if (!com::requestPropertyEdit(this, "FileName")) return;
  fileName_ = fileName;
  ClearError();
  const QUrl url = fileName.isEmpty() ? QUrl() : ControlUrl(fileName);
  NewPlayer();
  ReportState();
  if (url.isLocalFile()) {
    StartFeed(ControlFilePath(url));
  } else if (!url.isEmpty()) {
    player_->setSource(url);
  }
  if (!url.isEmpty()) StartOpening(url);
  emit FileNameChanged();
  if (autoStart_ && !fileName.isEmpty()) Play();
}

// The feed opens and reads the file on the reader and tells the control when the
// file is open (or cannot be): the back end is given the file then, through the feed.
void MediaPlayerControl::StartFeed(const std::filesystem::path& path) {
  const quint64 number = ++feedNumber_;
  feed_ = MediaFeed::Start(
      path.native(),
      // Told on the reader, never after the feed was abandoned (before the control goes).
      [this, number] { QMetaObject::invokeMethod(this, [this, number] { FeedTold(number); }, Qt::QueuedConnection); },
      LocalFileOpener(path));
}

void MediaPlayerControl::FeedTold(quint64 number) {
  if (number != feedNumber_ || !feed_ || HasError()) return;
  if (const auto problem = feed_->Problem()) {
    Fail(kFileMissing, QString::fromStdString(*problem));
    return;
  }
  const std::string address = MediaSourceAddress(feed_);
  if (address.empty()) {
    Fail(kCannotPlay, QStringLiteral("The media back end cannot read files."));
    return;
  }
  player_->setSource(QUrl(QString::fromStdString(address)));
  if (playWanted_) player_->play();
  ReportState();
}

bool MediaPlayerControl::FileChecking() const { return feed_ && player_->source().isEmpty(); }

// The player stops and says why in its area; scripts see the closed state, the error and the
// Error event.
void MediaPlayerControl::Fail(Failure code, const QString& text) {
  StopOpening();
  errorCode_ = code;
  errorText_ = text.isEmpty() ? ViewerText("This file cannot be played.") : ShownText(text);
  if (feed_) feed_->Abandon();
  player_->stop();
  if (message_) {
    message_->setText(ViewerText("This file cannot be played.\n%1").arg(errorText_));
    message_->show();
  }
  if (video_) video_->hide();
  ReportState();
  emit Error();
}

void MediaPlayerControl::ClearError() {
  errorCode_ = kNoError;
  errorText_.clear();
  ShowPicture();
}

void MediaPlayerControl::ShowPicture() {
  if (message_) message_->hide();
  if (video_) video_->show();
}

// The area says which file is opening until it has opened or failed.
void MediaPlayerControl::TellOpening() {
  if (HasError() || !Opening() || !message_) return;
  const QUrl url = ControlUrl(fileName_);
  const QString name = url.fileName().isEmpty() ? url.toDisplayString() : url.fileName();
  message_->setText(ViewerText("Opening %1...").arg(name));
  message_->show();
  if (video_) video_->hide();
}

void MediaPlayerControl::StartOpening(const QUrl& url) {
  openingStart_ = OpeningClock::now();
  opening_ = {!url.isLocalFile(), std::nullopt, openingStart_};
  watch_.start();
  openingNotice_.start();
}

void MediaPlayerControl::StopOpening() { openingNotice_.stop(); }

void MediaPlayerControl::OpeningProgressed() { opening_.lastProgress = OpeningClock::now(); }

// While the file opens: a file whose checks or bytes are waited for 30 s, or an address without
// progress for 30 s, is given up. While it plays: the control says when the medium stalls.
void MediaPlayerControl::Watch() {
  if (HasError()) {
    watch_.stop();
    return;
  }
  if (feed_) {
    if (const auto error = feed_->BackEndError()) {
      Fail(kCannotPlay, QString::fromStdString(*error));
      return;
    }
  }
  const auto now = OpeningClock::now();
  if (Opening()) {
    if (feed_) opening_.waitingSince = FileChecking() ? std::optional(openingStart_) : feed_->WaitingSince();
    if (OpeningGivesUp(opening_, now)) Fail(kCannotPlay, QStringLiteral("The file did not open."));
    return;
  }
  if (!feed_) {
    watch_.stop();
    return;
  }
  // A stall ends when the medium answers: a read served from bytes kept (a seek meanwhile
  // reads some) starts a new wait, it does not end this one.
  const bool starved = MediumStalls(feed_->WaitingSince(), now);
  if (starved && !stalled_ && player_->playbackState() == QMediaPlayer::PlayingState) {
    givenAtStall_ = feed_->BlocksGiven();
    TellStall(true);
  } else if (!starved && stalled_ && feed_->BlocksGiven() > givenAtStall_) {
    TellStall(false);
  }
}

// While the medium stalls the back end is paused, its clock with it: left playing, it would skip
// what it missed once the bytes came. It goes on from where it stopped when they come (unless
// it was paused or stopped meanwhile). The area says that the medium does not answer, in place
// of the frozen picture, until it does.
void MediaPlayerControl::TellStall(bool stalled) {
  stalled_ = stalled;
  if (stalled) {
    player_->pause();
    if (message_) {
      message_->setText(ViewerText("Waiting for %1...").arg(ControlUrl(fileName_).fileName()));
      message_->show();
    }
    if (video_) video_->hide();
  } else {
    ShowPicture();
    if (playWanted_) player_->play();
  }
  ReportState();
}

bool MediaPlayerControl::Opening() const {
  const QMediaPlayer::MediaStatus status = player_->mediaStatus();
  return status == QMediaPlayer::NoMedia || status == QMediaPlayer::LoadingMedia;
}

void MediaPlayerControl::ReportState() {
  const int now = PlayState();
  if (now == lastState_) return;
  const int before = lastState_;
  lastState_ = now;
  emit PlayStateChange(before, now);
}

// While the file is checked or its medium stalls, the player plays once the bytes come.
void MediaPlayerControl::Play() {
  if (HasError()) return;
  playWanted_ = true;
  if (!FileChecking() && !stalled_) player_->play();
  ReportState();
}
void MediaPlayerControl::Pause() {
  playWanted_ = false;
  player_->pause();
  ReportState();
}
// A player whose medium stalls is stopped by opening its file anew: the back end, starved,
// would wait for a picture before it stopped.
void MediaPlayerControl::Stop() {
  playWanted_ = false;
  if (stalled_ && feed_) {
    const QUrl url = ControlUrl(fileName_);
    NewPlayer();
    StartFeed(ControlFilePath(url));
    StartOpening(url);
    ReportState();
    return;
  }
  player_->stop();
  player_->setPosition(0);
}

void MediaPlayerControl::SetShowControls(bool show) {
  if (show == showControls_ || !com::requestPropertyEdit(this, "ShowControls")) return;
  showControls_ = show;
  if (controls_) controls_->setVisible(show);
  emit ShowControlsChanged();
}

int MediaPlayerControl::Volume() const {
  const float v = audio_.volume();
  return v <= 0.0001f ? -10000 : static_cast<int>(std::lround(2000.0 * std::log10(v)));
}

void MediaPlayerControl::SetVolume(int volume) {
  const double hundredths = qBound(-10000, volume, 0);
  audio_.setVolume(hundredths <= -10000 ? 0.0f : static_cast<float>(std::pow(10.0, hundredths / 2000.0)));
}

int MediaPlayerControl::PlayState() const {
  if (HasError()) return kClosed;
  if (FileChecking()) return playWanted_ ? kWaiting : kStopped;
  if (stalled_) return playWanted_ ? kWaiting : kPaused;
  switch (player_->playbackState()) {
    case QMediaPlayer::PlayingState: return Opening() ? kWaiting : kPlaying;
    case QMediaPlayer::PausedState: return kPaused;
    default: return kStopped;
  }
}

QString MediaPlayerControl::productVersion() const { return QStringLiteral(QT_VERSION_STR); }

}  // namespace catalogo
