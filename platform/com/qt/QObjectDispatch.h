#pragma once
// Automation on Qt: a QObject is an automation object whose QMetaObject is its type
// information. Its public methods and slots are its methods (default arguments make parameters
// optional), its properties are its properties, its signals are the events of its one event
// interface, and the notify signals of its properties are its property notifications. An
// object with a "Count" and an "Item" member also answers "_NewEnum" (Item is asked with the
// indexes 0 to Count - 1).
//
// An object that a member hands out without a parent, and one created by ProgID, belongs to its
// automation references and is deleted with the last one; any other object is only borrowed.
#include <QMetaType>
#include <QObject>
#include <QVariant>
#include <memory>
#include <string_view>

#include "platform/com/Automation.h"

namespace com {

// The one automation face of the object (made on first use).
std::shared_ptr<Dispatch> dispatchFor(QObject* object, bool takeOwnership = false);
// The object created by ProgID (see Creacion.h); it must be a QObject.
std::shared_ptr<Dispatch> createDispatch(std::string_view progId);
// The QObject behind an automation object of this kind, null when there is none or it is gone.
QObject* objectOf(const Dispatch& dispatch);

// The automation type of a Qt type name ("int", "QString", "bool&" gives VT_BOOL | VT_BYREF).
std::uint16_t varTypeOfTypeName(const QByteArray& typeName);
// Conversions between automation values and Qt values; toQVariant raises DISP_E_TYPEMISMATCH or
// DISP_E_OVERFLOW when the value does not fit the type.
QVariant toQVariant(const Variant& value, QMetaType type);
Variant fromQVariant(const QVariant& value);

// Asked by an object before it changes a property on its own: false when a property
// notification sink refuses the change.
bool requestPropertyEdit(QObject* object, const char* property);

}  // namespace com
