/*
 * A hosted control for tests. It owns a bare QWidget as its window and records the autostart and
 * Src values that a property bag hands to Load, exposing them as Qt properties. Ping is an
 * invocable method.
 */
#pragma once
// A hosted control for tests: a plain window, and the start-up values it was given.
#include <QObject>
#include <QWidget>

#include "platform/com/Objeto.h"
#include "viewer/controls/HostedControl.h"

class TestControl : public QObject, public com::Object, public catalogo::HostedControl {
  Q_OBJECT
  Q_PROPERTY(QString Source MEMBER source)
  Q_PROPERTY(bool AutoStart MEMBER autoStart)

 public:
  TestControl() : window_(new QWidget) {}
  ~TestControl() override { delete window_.data(); }
  QWidget* Widget() override { return window_; }
  bool Load(com::PropertyBag& bag) override {
    com::Variant flag(true);
    // A failed read leaves the default in place, so autoStart stays true when the bag has no
    // autostart entry.
    if (bag.Read(u"autostart", flag) == com::S_OK) autoStart = flag.boolValue();
    com::Variant text(std::u16string{});
    if (bag.Read(u"Src", text) == com::S_OK) source = QString::fromStdU16String(text.stringValue());
    return true;
  }
  Q_INVOKABLE int Ping() { return 7; }

  QString source;
  bool autoStart = true;

 private:
  QPointer<QWidget> window_;
};
