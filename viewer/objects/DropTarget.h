#pragma once
// The drop target of the player window: text and files dragged onto it are reported to the
// `_DragDrop_` handlers. Dropped files are handed over as local paths; nothing dropped is opened
// or run. One per process, registered only through `_DragDrop_.enable`.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QMimeData;
class QWidget;

namespace catalogo {

// What a drag offers: text (not merely the file names written out as text) and local files.
struct DropOffer {
  bool text = false;
  bool files = false;
  QString textValue;
  QStringList paths;
};
DropOffer OfferOf(const QMimeData& data);

// The seven handler slots of `_DragDrop_`, in its order.
enum DropSlot { DragEnterText, DragEnterFiles, DragLeave, DragOverText, DragOverFiles, DropText, DropFiles };

class CAppDropTarget final : public QObject {
 public:
  // Handlers: slot and arguments (the text, or the paths); true when a handler was called.
  using Sink = std::function<bool(DropSlot slot, const DropOffer& offer)>;

  static CAppDropTarget& Instance();
  ~CAppDropTarget() override;

  // Registers on the window; false when there is none.
  bool Register(QWidget* window);
  void Revoke();
  bool IsRegistered() const { return !window_.isNull(); }
  void SetSink(Sink sink) { sink_ = std::move(sink); }

  // The effect of a drag entering or moving over the window: copy when text or files are
  // offered (after raising the files handler, then the text one), else none.
  bool OnDragEnter(const QMimeData& data, bool over);
  void OnDragLeave();
  // True when the drop was handled.
  bool OnDrop(const QMimeData& data);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CAppDropTarget() = default;
  bool Raise(DropSlot slot, const DropOffer& offer);

  QPointer<QWidget> window_;
  bool windowAcceptedDrops_ = false;
  Sink sink_;
};

}  // namespace catalogo
