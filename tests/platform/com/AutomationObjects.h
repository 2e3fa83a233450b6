/*
 * Probe is the object the dispatch tests wrap. They reach its Qt properties, Q_INVOKABLE methods
 * and signals only through its meta-object, so each signature here is exactly what the dispatch
 * layer binds to. Volume goes through a setter that signals only real changes. Caption and
 * ShowControls are public fields bound as MEMBER properties. Fire emits BeforeNavigate with a bool
 * passed by reference and keeps what the handlers left in it.
 */
#pragma once
// Test automation objects: one member of every parameter kind, a collection, events and
// notified properties.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include "platform/com/Automation.h"
#include "platform/com/qt/QObjectDispatch.h"

class Probe : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Volume READ volume WRITE setVolume NOTIFY volumeChanged)
  Q_PROPERTY(QString Caption MEMBER caption NOTIFY captionChanged)
  Q_PROPERTY(bool ShowControls MEMBER showControls)
  Q_PROPERTY(QString Version READ version)

 public:
  explicit Probe(QObject* parent = nullptr) : QObject(parent) {}
  int volume() const { return volume_; }
  void setVolume(int v) {
    // Setting the same value emits nothing, so property-change listeners hear only of real
    // changes.
    if (v == volume_) return;
    volume_ = v;
    emit volumeChanged();
  }
  QString version() const { return QStringLiteral("1.0"); }

  // The cast truncates the double toward zero, so Add(2, 3, 4.7) returns 2 + 3 + 4 = 9.
  Q_INVOKABLE int Add(int a, short b, double c) { return a + b + static_cast<int>(c); }
  Q_INVOKABLE QString Join(const QString& a, const QString& b = QStringLiteral("-"), int times = 1) {
    return (a + b).repeated(times);
  }
  Q_INVOKABLE bool Not(bool b) { return !b; }
  Q_INVOKABLE float Half(float f) { return f / 2; }
  Q_INVOKABLE qint64 Big(qint64 v) { return v * 2; }
  Q_INVOKABLE uchar Byte(uchar v) { return static_cast<uchar>(v + 1); }
  Q_INVOKABLE QDateTime NextDay(const QDateTime& t) { return t.addDays(1); }
  Q_INVOKABLE QVariant Echo(const QVariant& v) { return v; }
  Q_INVOKABLE QStringList Split(const QString& s) { return s.split(','); }
  Q_INVOKABLE int Sum(const QVariantList& items) {
    int sum = 0;
    for (const auto& i : items) sum += i.toInt();
    return sum;
  }
  Q_INVOKABLE void Twice(int& value) { value *= 2; }
  Q_INVOKABLE void Fill(QString& text, bool& flag, double& number) {
    text += QStringLiteral("!");
    flag = !flag;
    number += 0.5;
  }
  Q_INVOKABLE Probe* Child() {
    // The child is created once and parented to this Probe, so repeated calls return the same
    // object and Qt deletes it with its parent.
    if (!child_) child_ = new Probe(this);
    return child_;
  }
  Q_INVOKABLE QObject* Make() { return new Probe; }  // no parent: owned by the caller
  Q_INVOKABLE QString NameOf(Probe* other) { return other ? other->caption : QStringLiteral("none"); }
  Q_INVOKABLE void Fail() { throw com::Exception(u"Probe", u"It failed on purpose", u"probe.chm"); }
  Q_INVOKABLE void Fire(const QString& url) {
    bool cancel = false;
    emit BeforeNavigate(url, cancel);
    // Cancel is read after the emit, so a connected handler that wrote through the reference
    // decides the stored value.
    lastCancel = cancel;
    emit Done(42);
  }

  // A collection of three.
  Q_INVOKABLE int Count() const { return 3; }
  Q_INVOKABLE QString Item(int index) const { return QStringLiteral("item%1").arg(index); }

  QString caption;
  bool showControls = true;
  bool lastCancel = false;

 signals:
  void volumeChanged();
  void captionChanged();
  void BeforeNavigate(const QString& url, bool& cancel);
  void Done(int code);

 private:
  int volume_ = 5;
  Probe* child_ = nullptr;
};
