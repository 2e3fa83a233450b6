#pragma once
// "MediaPlayer.MediaPlayer.1": a media player with a video area and its controls. A file that
// cannot be played is reported through the control's state and error, and told in its area.
// Until the file is known to play, a player asked to play reports that it is waiting; so does
// a player whose medium stalls while it plays, its back end paused until the bytes come. A
// local file is checked, opened and read by a feed of the control's own, so that no medium
// ever holds the window's thread.
#include <QAudioOutput>
#include <QLabel>
#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QSlider>
#include <QImage>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/com/Objeto.h"
#include "viewer/controls/HostedControl.h"
#include "viewer/controls/media/MediaOpening.h"
#include "viewer/controls/media/MediaFeed.h"

namespace catalogo {

// The video area: the frames of the sink it shows, scaled to fit with their aspect kept, on
// black. It is a plain widget painted by the viewer (no native child window), so it never
// depends on the window it is placed in.
class VideoArea final : public QWidget {
 public:
  explicit VideoArea(QWidget* parent);
  // Shows the frames of the sink from now on; the sink may outlive the area.
  void Show(QVideoSink& sink);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVideoFrame pending_;  // the newest frame of the sink, until it is painted
  bool fresh_ = false;
  QImage shown_;
};

class MediaPlayerControl final : public QObject, public com::Object, public HostedControl {
  Q_OBJECT
  Q_PROPERTY(QString FileName READ FileName WRITE SetFileName NOTIFY FileNameChanged)
  Q_PROPERTY(bool ShowControls READ ShowControls WRITE SetShowControls NOTIFY ShowControlsChanged)
  Q_PROPERTY(bool AutoStart MEMBER autoStart_)
  Q_PROPERTY(double Duration READ Duration)
  Q_PROPERTY(double CurrentPosition READ CurrentPosition WRITE SetCurrentPosition)
  Q_PROPERTY(int Volume READ Volume WRITE SetVolume)
  Q_PROPERTY(bool Mute READ Mute WRITE SetMute)
  Q_PROPERTY(int PlayState READ PlayState)
  Q_PROPERTY(bool HasError READ HasError)
  Q_PROPERTY(int ErrorCode READ ErrorCode)
  Q_PROPERTY(QString ErrorDescription READ ErrorDescription)
  Q_PROPERTY(QString productVersion READ productVersion)

 public:
  // Play states: waiting while the file opens or its medium stalls; a file that could not be
  // opened leaves the player closed.
  enum State { kStopped = 0, kPaused = 1, kPlaying = 2, kWaiting = 3, kClosed = 6 };
  // Error codes: the file is missing or no regular file, or the media back end refused it.
  enum Failure { kNoError = 0, kFileMissing = 1, kCannotPlay = 2 };

  MediaPlayerControl();
  ~MediaPlayerControl() override;
  QWidget* Widget() override { return window_; }
  bool Load(com::PropertyBag& bag) override;

  Q_INVOKABLE void Open(const QString& fileName);
  Q_INVOKABLE void Play();
  Q_INVOKABLE void Pause();
  Q_INVOKABLE void Stop();

  QString FileName() const { return fileName_; }
  void SetFileName(const QString& fileName) { Open(fileName); }
  bool ShowControls() const { return showControls_; }
  void SetShowControls(bool show);
  // Seconds; 0 until the file is known.
  double Duration() const { return player_->duration() / 1000.0; }
  double CurrentPosition() const { return player_->position() / 1000.0; }
  void SetCurrentPosition(double seconds) { player_->setPosition(static_cast<qint64>(seconds * 1000)); }
  // Hundredths of decibels below full volume (0 full, -10000 silent).
  int Volume() const;
  void SetVolume(int volume);
  bool Mute() const { return audio_.isMuted(); }
  void SetMute(bool mute) { audio_.setMuted(mute); }
  int PlayState() const;
  bool HasError() const { return errorCode_ != kNoError; }
  int ErrorCode() const { return errorCode_; }
  QString ErrorDescription() const { return errorText_; }
  QString productVersion() const;

 signals:
  void FileNameChanged();
  void ShowControlsChanged();
  void PlayStateChange(int oldState, int newState);
  void EndOfStream(int result);
  void OpenStateChange(int state);
  void Error();

 private:
  void NewPlayer();
  void DropPlayer();
  void Fail(Failure code, const QString& text);
  void ClearError();
  void ReportState();
  void ShowPicture();
  bool Opening() const;
  bool FileChecking() const;
  void StartFeed(const std::filesystem::path& path);
  void FeedTold(quint64 number);
  void StartOpening(const QUrl& url);
  void StopOpening();
  void OpeningProgressed();
  void Watch();
  void TellOpening();
  void TellStall(bool stalled);

  QAudioOutput audio_;
  // The player's frames; the control's own, as the video area may go with its window while
  // the player still plays.
  QVideoSink videoSink_;
  std::unique_ptr<QMediaPlayer> player_;
  // The window and its parts go with the window, which its parent may delete first.
  QPointer<QWidget> window_;
  QPointer<VideoArea> video_;
  QPointer<QLabel> message_;
  QPointer<QWidget> controls_;
  QPointer<QSlider> position_;
  // The local file's feed (numbered: what an earlier feed tells is ignored) and whether its
  // player was asked to play before the file was open.
  std::shared_ptr<MediaFeed> feed_;
  quint64 feedNumber_ = 0;
  bool playWanted_ = false;
  // While a file opens: its times, checked in turn; a file that gives no bytes is taken as
  // one that cannot be played. While it plays: whether its medium stalls (the back end is
  // paused then).
  OpeningTimes opening_;
  OpeningClock::time_point openingStart_;
  QTimer watch_;
  QTimer openingNotice_;
  bool stalled_ = false;
  std::uint64_t givenAtStall_ = 0;  // the feed's blocks given when the stall was told
  QString fileName_;
  bool showControls_ = true;
  bool autoStart_ = true;
  int lastState_ = kStopped;
  Failure errorCode_ = kNoError;
  QString errorText_;
};

}  // namespace catalogo
