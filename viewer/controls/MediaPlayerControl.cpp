/*
 * Builds a media player control: a QMediaPlayer feeding a video widget and an audio output, with a
 * row of play, pause and stop buttons and a position slider under the video. Script calls such as
 * Open, Play, Stop, volume and position act on the player. The player's signals come back out as
 * the control's own events with numeric codes: play states 0, 1 and 2, end of stream, open state 6
 * once a medium has loaded, and errors. Load reads AUTOSTART before the file keys, so the
 * autostart flag is already set when Open decides whether to play.
 */
#include "viewer/controls/MediaPlayerControl.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <QtGlobal>
#include <cmath>

#include "platform/com/qt/QObjectDispatch.h"

namespace catalogo {

MediaPlayerControl::MediaPlayerControl() : window_(new QWidget) {
  // Without an audio output the player cannot decode sound at all.
  player_.setAudioOutput(&audio_);
  // The video widget and the controls are children of window_, so they are deleted with it and
  // their QPointers then read null.
  video_ = new QVideoWidget(window_);
  player_.setVideoOutput(video_);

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
  auto* column = new QVBoxLayout(window_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(video_, 1);
  column->addWidget(controls_);

  connect(play, &QPushButton::clicked, this, &MediaPlayerControl::Play);
  connect(pause, &QPushButton::clicked, this, &MediaPlayerControl::Pause);
  connect(stop, &QPushButton::clicked, this, &MediaPlayerControl::Stop);
  // sliderMoved fires only when the user drags the handle, not on setValue, so position updates
  // from the player do not seek the player again.
  connect(position_, &QSlider::sliderMoved, this, [this](int ms) { player_.setPosition(ms); });
  // The slider counts milliseconds: a 90 s medium gives the range 0 to 90000.
  connect(&player_, &QMediaPlayer::durationChanged, position_, [this](qint64 ms) { position_->setRange(0, static_cast<int>(ms)); });
  connect(&player_, &QMediaPlayer::positionChanged, position_, [this](qint64 ms) {
    // While the handle is held down, position updates are skipped so the handle stays where the
    // user is dragging it.
    if (!position_->isSliderDown()) position_->setValue(static_cast<int>(ms));
  });
  // Qt states map to the script codes and repeats are dropped: going from stopped to playing emits
  // PlayStateChange(0, 2), and a second Playing report emits nothing.
  connect(&player_, &QMediaPlayer::playbackStateChanged, this, [this] {
    const int now = PlayState();
    if (now == lastState_) return;
    const int before = lastState_;
    lastState_ = now;
    emit PlayStateChange(before, now);
  });
  connect(&player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    // Only EndOfMedia and LoadedMedia are reported; every other media status is ignored.
    if (status == QMediaPlayer::EndOfMedia) emit EndOfStream(0);
    if (status == QMediaPlayer::LoadedMedia) emit OpenStateChange(6);
  });
  connect(&player_, &QMediaPlayer::errorOccurred, this, [this] { emit Error(); });
}

// The player's signals are cut first: stopping it reports a position and a state, which must
// reach neither the control's window nor scripts any more.
MediaPlayerControl::~MediaPlayerControl() {
  player_.disconnect();
  player_.stop();
  // Both outputs are detached before the members go: audio_ is declared after player_, so it is
  // destroyed first, and video_ is deleted with window_ just below.
  player_.setVideoOutput(nullptr);
  player_.setAudioOutput(nullptr);
  // If a host parent already deleted the window, the QPointer is null and this delete does
  // nothing.
  delete window_.data();
}

bool MediaPlayerControl::Load(com::PropertyBag& bag) {
  com::Variant flag(true);
  // Each key takes effect only when the bag returns S_OK; otherwise the default stays (autostart
  // and controls shown).
  if (bag.Read(u"AUTOSTART", flag) == com::S_OK) autoStart_ = flag.boolValue();
  flag = com::Variant(true);
  if (bag.Read(u"SHOWCONTROLS", flag) == com::S_OK) SetShowControls(flag.boolValue());
  com::Variant name(std::u16string{});
  // The keys are tried in this order and only the first one found is opened: a bag holding both
  // SRC and URL opens SRC.
  for (const char16_t* key : {u"FILENAME", u"SRC", u"URL"}) {
    if (bag.Read(key, name) == com::S_OK) {
      Open(QString::fromStdU16String(name.stringValue()));
      break;
    }
  }
  return true;
}

void MediaPlayerControl::Open(const QString& fileName) {
  // If the edit request is refused, the name, the source and the notification all stay as they
  // were.
  if (!com::requestPropertyEdit(this, "FileName")) return;
  fileName_ = fileName;
  // An empty name clears the source with an empty QUrl, and autostart does not play it.
  player_.setSource(fileName.isEmpty() ? QUrl() : ControlUrl(fileName));
  emit FileNameChanged();
  if (autoStart_ && !fileName.isEmpty()) player_.play();
}

void MediaPlayerControl::Play() { player_.play(); }
void MediaPlayerControl::Pause() { player_.pause(); }
void MediaPlayerControl::Stop() {
  player_.stop();
  // Rewinding after the stop sends CurrentPosition and the slider back to the start.
  player_.setPosition(0);
}

void MediaPlayerControl::SetShowControls(bool show) {
  // Setting the current value returns before the edit request is made, so no change notification
  // is raised.
  if (show == showControls_ || !com::requestPropertyEdit(this, "ShowControls")) return;
  showControls_ = show;
  if (controls_) controls_->setVisible(show);
  emit ShowControlsChanged();
}

int MediaPlayerControl::Volume() const {
  const float v = audio_.volume();
  // Linear volume v becomes 2000·log10(v) hundredths of a decibel: v = 0.5 gives round(−602.06) =
  // −602. Any v at or below 0.0001 reports −10000.
  return v <= 0.0001f ? -10000 : static_cast<int>(std::lround(2000.0 * std::log10(v)));
}

void MediaPlayerControl::SetVolume(int volume) {
  const double hundredths = qBound(-10000, volume, 0);
  // This is the inverse after clamping to −10000..0: −2000 gives 10^−1 = 0.1, −10000 gives 0, and
  // positive values give full volume.
  audio_.setVolume(hundredths <= -10000 ? 0.0f : static_cast<float>(std::pow(10.0, hundredths / 2000.0)));
}

int MediaPlayerControl::PlayState() const {
  switch (player_.playbackState()) {
    case QMediaPlayer::PlayingState: return 2;
    case QMediaPlayer::PausedState: return 1;
    default: return 0;
  }
}

// This is the Qt version the control was built against, taken from a compile-time macro.
QString MediaPlayerControl::productVersion() const { return QStringLiteral(QT_VERSION_STR); }

}  // namespace catalogo
