/*
 * Declares the media player control as a QObject hosted control whose properties, invokable
 * methods and signals reach scripts through Qt's meta-object system. Most properties read and
 * write the QMediaPlayer or QAudioOutput members directly. FileName and ShowControls go through
 * setters that raise change notifications, and AutoStart is the bare member. The widgets are held
 * by QPointer because their lifetime follows the window, not the control.
 */
#pragma once
// "MediaPlayer.MediaPlayer.1": a media player with a video area and its controls.
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QSlider>
#include <QVideoWidget>

#include "platform/com/Objeto.h"
#include "viewer/controls/HostedControl.h"

namespace catalogo {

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
  Q_PROPERTY(QString productVersion READ productVersion)

 public:
  MediaPlayerControl();
  ~MediaPlayerControl() override;
  QWidget* Widget() override { return window_; }
  bool Load(com::PropertyBag& bag) override;

  Q_INVOKABLE void Open(const QString& fileName);
  Q_INVOKABLE void Play();
  Q_INVOKABLE void Pause();
  Q_INVOKABLE void Stop();

  QString FileName() const { return fileName_; }
  // Assigning FileName goes through Open, so it loads the medium and may start playing it.
  void SetFileName(const QString& fileName) { Open(fileName); }
  bool ShowControls() const { return showControls_; }
  void SetShowControls(bool show);
  // Seconds; 0 until the medium is known.
  double Duration() const { return player_.duration() / 1000.0; }
  double CurrentPosition() const { return player_.position() / 1000.0; }
  // Seconds become the player's milliseconds, truncated: 1.2345 s seeks to 1234 ms.
  void SetCurrentPosition(double seconds) { player_.setPosition(static_cast<qint64>(seconds * 1000)); }
  // Hundredths of decibels below full volume (0 full, -10000 silent).
  int Volume() const;
  void SetVolume(int volume);
  bool Mute() const { return audio_.isMuted(); }
  void SetMute(bool mute) { audio_.setMuted(mute); }
  // 0 stopped, 1 paused, 2 playing.
  int PlayState() const;
  QString productVersion() const;

 signals:
  void FileNameChanged();
  void ShowControlsChanged();
  void PlayStateChange(int oldState, int newState);
  void EndOfStream(int result);
  void OpenStateChange(int state);
  void Error();

 private:
  // player_ is declared before audio_, so audio_ is destroyed first; the destructor detaches it
  // beforehand.
  QMediaPlayer player_;
  QAudioOutput audio_;
  // The window and its parts go with the window, which its parent may delete first.
  QPointer<QWidget> window_;
  QPointer<QVideoWidget> video_;
  QPointer<QWidget> controls_;
  QPointer<QSlider> position_;
  QString fileName_;
  bool showControls_ = true;
  // When true, Open starts playing every non-empty medium at once.
  bool autoStart_ = true;
  // The last PlayState reported, used as the old state in PlayStateChange; it starts at 0
  // (stopped).
  int lastState_ = 0;
};

}  // namespace catalogo
