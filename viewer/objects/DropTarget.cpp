/*
 * Turns drag and drop events on one watched window into DropOffer values and hands them, with a
 * DropSlot, to the sink set by SetSink. Register makes the single instance an event filter on the
 * window and turns drops on, remembering the earlier setting for Revoke to restore. The filter
 * consumes every drag event of that window: enter and move both go through OnDragEnter, with move
 * marked as over, and drop goes through OnDrop.
 */
#include "viewer/objects/DropTarget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>
#include <QWidget>

#include "viewer/controls/web/PageFiles.h"
#include "viewer/formats/QtPathText.h"

namespace catalogo {

DropOffer OfferOf(const QMimeData& data) {
  DropOffer offer;
  const QList<QUrl> urls = data.urls();
  for (const QUrl& url : urls) {
    // The path's bytes as the address carries them (the toolkit's file name would lose those
    // that are not UTF-8).
    if (url.isLocalFile()) offer.paths << QTextOfPath(AddressPathBytes(url));
  }
  offer.files = !offer.paths.isEmpty();
  if (data.hasText()) {
    // File managers also offer the dragged files' addresses as plain text: that is no text.
    const QString text = data.text();
    QList<QUrl> lines;
    for (const QString& line : text.split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts)) {
      lines << QUrl(line.trimmed());
    }
    // Text counts only when no URLs came or its lines, read as URLs, differ from them: text
    // listing exactly the dragged URLs, one per line, is no text, while "hello" is.
    offer.text = urls.isEmpty() || lines != urls;
    if (offer.text) offer.textValue = text;
  }
  return offer;
}

CAppDropTarget& CAppDropTarget::Instance() {
  static CAppDropTarget target;
  return target;
}

CAppDropTarget::~CAppDropTarget() { Revoke(); }

bool CAppDropTarget::Register(QWidget* window) {
  if (window == nullptr) return false;
  // Registering the same window again changes nothing, so the remembered acceptDrops setting is
  // not overwritten with true.
  if (window_ == window) return true;
  Revoke();
  window_ = window;
  windowAcceptedDrops_ = window->acceptDrops();
  window->setAcceptDrops(true);
  window->installEventFilter(this);
  return true;
}

void CAppDropTarget::Revoke() {
  // The QPointer turns null once the window is destroyed, leaving nothing to restore.
  if (window_.isNull()) return;
  window_->removeEventFilter(this);
  window_->setAcceptDrops(windowAcceptedDrops_);
  window_.clear();
}

bool CAppDropTarget::Raise(DropSlot slot, const DropOffer& offer) { return sink_ && sink_(slot, offer); }

bool CAppDropTarget::OnDragEnter(const QMimeData& data, bool over) {
  const DropOffer offer = OfferOf(data);
  if (!offer.text && !offer.files) return false;
  // Files are raised before text, and the drag is accepted as a copy whether or not a handler ran.
  if (offer.files) Raise(over ? DragOverFiles : DragEnterFiles, offer);
  if (offer.text) Raise(over ? DragOverText : DragEnterText, offer);
  return true;
}

void CAppDropTarget::OnDragLeave() { Raise(DragLeave, {}); }

bool CAppDropTarget::OnDrop(const QMimeData& data) {
  const DropOffer offer = OfferOf(data);
  // Text wins: a drop offering both raises only the text handler.
  if (offer.text) {
    Raise(DropText, offer);
    return true;
  }
  if (offer.files) {
    Raise(DropFiles, offer);
    return true;
  }
  return false;
}

bool CAppDropTarget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (OnDragEnter(*drag->mimeData(), event->type() == QEvent::DragMove)) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::DragLeave:
      OnDragLeave();
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (OnDrop(*drop->mimeData())) {
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
      } else {
        drop->ignore();
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace catalogo
