/*
 * Keeps per-user settings as text or byte values under a section and a name, behind the Store
 * interface. openUserStore returns an ini-backed store, which joins section and name into one
 * settings key and writes the file after every change. MemoryStore keeps the same pairs in two
 * maps for tests. In the ini store a text and a byte value under the same pair share one entry,
 * while MemoryStore holds them apart and its remove clears both.
 */
#include "platform/settings/Ajustes.h"

#include <QByteArray>
#include <QSettings>
#include <QString>

namespace settings {
namespace {

// The '/' makes the section a group of the settings file: ("Ventana", "ancho") is stored as key
// ancho under [Ventana].
QString clave(const std::string& section, const std::string& name) {
  return QString::fromStdString(section) + u'/' + QString::fromStdString(name);
}

class IniStore final : public Store {
 public:
  IniStore(const std::string& organization, const std::string& application)
      : ajustes_(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(organization),
                 QString::fromStdString(application)) {}

  std::optional<std::string> readText(const std::string& section, const std::string& name) const override {
    const QVariant v = ajustes_.value(clave(section, name));
    // An absent key gives an invalid variant, so a stored empty text still reads as a value rather
    // than as nothing.
    if (!v.isValid()) return std::nullopt;
    return v.toString().toStdString();
  }
  void writeText(const std::string& section, const std::string& name, const std::string& value) override {
    ajustes_.setValue(clave(section, name), QString::fromStdString(value));
    // Writes the file at once, so the value is stored before the call returns.
    ajustes_.sync();
  }
  std::optional<Bytes> readBytes(const std::string& section, const std::string& name) const override {
    const QVariant v = ajustes_.value(clave(section, name));
    if (!v.isValid()) return std::nullopt;
    const QByteArray b = v.toByteArray();
    return Bytes(b.begin(), b.end());
  }
  void writeBytes(const std::string& section, const std::string& name, const Bytes& value) override {
    ajustes_.setValue(clave(section, name),
                      QByteArray(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size())));
    ajustes_.sync();
  }
  void remove(const std::string& section, const std::string& name) override {
    ajustes_.remove(clave(section, name));
    ajustes_.sync();
  }

 private:
  mutable QSettings ajustes_;
};

}  // namespace

std::unique_ptr<Store> openUserStore(const std::string& organization, const std::string& application) {
  return std::make_unique<IniStore>(organization, application);
}

std::optional<std::string> MemoryStore::readText(const std::string& section, const std::string& name) const {
  auto it = textos_.find({section, name});
  if (it == textos_.end()) return std::nullopt;
  return it->second;
}

void MemoryStore::writeText(const std::string& section, const std::string& name, const std::string& value) {
  textos_[{section, name}] = value;
}

std::optional<Bytes> MemoryStore::readBytes(const std::string& section, const std::string& name) const {
  auto it = bytes_.find({section, name});
  if (it == bytes_.end()) return std::nullopt;
  return it->second;
}

void MemoryStore::writeBytes(const std::string& section, const std::string& name, const Bytes& value) {
  bytes_[{section, name}] = value;
}

void MemoryStore::remove(const std::string& section, const std::string& name) {
  textos_.erase({section, name});
  bytes_.erase({section, name});
}

}  // namespace settings
