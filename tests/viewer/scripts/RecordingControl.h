/*
 * Each instance owns one plain QWidget, hands it out through Widget() and deletes it on
 * destruction, while every kind shares one static log. Scripts reach the controls through the Qt
 * meta-object system: Navigate2, loadfile and Open are invokable, and ShowControls, fileName and
 * productVersion are properties. Invoked methods and the ShowControls setter append to the log;
 * fileName is only stored, and productVersion always reads "9.0".
 */
#pragma once
// Stand-ins for the browser, media player and PDF viewer controls: plain windows that write
// every call the scripts make on them to one shared log.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "platform/com/Objeto.h"
#include "viewer/controls/HostedControl.h"

class RecordingControl : public QObject, public com::Object, public catalogo::HostedControl {
  Q_OBJECT
  Q_PROPERTY(bool ShowControls READ showControls WRITE setShowControls)
  Q_PROPERTY(QString fileName READ fileName WRITE setFileName)
  Q_PROPERTY(QString productVersion READ productVersion)

 public:
  explicit RecordingControl(QString kind) : kind_(std::move(kind)), window_(new QWidget) { Log() << "create " + kind_; }
  // window_ is a QPointer, so if the widget was already destroyed elsewhere data() yields null,
  // and deleting null does nothing.
  ~RecordingControl() override { delete window_.data(); }
  QWidget* Widget() override { return window_; }

  Q_INVOKABLE void Navigate2(const QString& url) { Log() << kind_ + " Navigate2 " + url; }
  Q_INVOKABLE bool loadfile(const QString& file) {
    Log() << kind_ + " loadfile " + file;
    return true;
  }
  Q_INVOKABLE void Open(const QString& file) { Log() << kind_ + " Open " + file; }
  bool showControls() const { return showControls_; }
  void setShowControls(bool on) {
    showControls_ = on;
    Log() << kind_ + " ShowControls " + (on ? "true" : "false");
  }
  QString fileName() const { return fileName_; }
  void setFileName(const QString& name) { fileName_ = name; }
  QString productVersion() const { return "9.0"; }

  // A function-local static, built on first use and shared by every instance of every kind;
  // entries accumulate across tests until something clears the list.
  static QStringList& Log() {
    static QStringList log;
    return log;
  }

 private:
  QString kind_;
  QPointer<QWidget> window_;
  bool showControls_ = true;
  QString fileName_;
};
