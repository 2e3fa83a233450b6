#pragma once
// The bytes of a picture known by their digest: the digest made a piece at a time, a file read
// through in order with its digest made as it goes, and the pictures that windows' readings
// found whole, known by their digest, with the fittings they made of them.
#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "editor/imagenes/LecturaArchivo.h"
#include "editor/medios/Medios.h"

namespace editor::imagenes {

// What tells the bytes of a picture from any other bytes: their digest, made a piece at a time.
class Huella {
 public:
  void anadir(std::span<const std::uint8_t> bytes) {
    calculo_.addData(QByteArrayView(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  }
  QByteArray resultado() const { return calculo_.result(); }

 private:
  QCryptographicHash calculo_{QCryptographicHash::Blake2b_256};
};

// The digest of bytes held in memory, made a piece at a time: a cancelled reading stops
// between two. Throws LecturaCancelada.
QByteArray huellaDe(const Datos& datos);

// A stream over an open file from its first byte that reads each byte once, in order, and adds
// it to a digest as it goes: what a check reads through it is what the digest stands for. It
// cannot seek. A cancelled reading makes it fail.
class LecturaEnOrden {
 public:
  LecturaEnOrden(int fd, const fs::path& ruta);
  std::FILE* flujo() const { return flujo_.get(); }
  // The rest of the file read through, and the digest of all of it. Throws LecturaCancelada,
  // filesystem_error when it cannot be read.
  QByteArray huella();

 private:
  static ssize_t leer(void* yo, char* destino, std::size_t bytes);

  int fd_;
  fs::path ruta_;
  std::int64_t leidos_ = 0;
  int error_ = 0;
  Huella huella_;
  Flujo flujo_;
};

// The pictures that windows' readings found whole and sound, known by the digest of their bytes
// (and their length, which spares digests of files no reading had), with the JPEG files those
// readings fitted them into: the last few. A save of the same bytes needs neither a check nor a
// decoding again.
class Comprobadas {
 public:
  using Ajuste = std::pair<Caja, std::string>;

  void anotar(std::int64_t bytes, QByteArray huella, std::vector<Ajuste> ajustes) {
    const std::lock_guard cerrojo(mutex_);
    std::erase_if(entradas_, [&](const Entrada& e) { return e.bytes == bytes && e.huella == huella; });
    entradas_.push_back({bytes, std::move(huella), std::move(ajustes)});
    if (entradas_.size() > kEntradas) entradas_.erase(entradas_.begin());
  }
  bool conLargo(std::int64_t bytes) const {
    const std::lock_guard cerrojo(mutex_);
    return std::any_of(entradas_.begin(), entradas_.end(), [&](const Entrada& e) { return e.bytes == bytes; });
  }
  bool comprobada(std::int64_t bytes, const QByteArray& huella) const {
    const std::lock_guard cerrojo(mutex_);
    return buscar(bytes, huella) != nullptr;
  }
  std::optional<std::string> ajuste(std::int64_t bytes, const QByteArray& huella, Caja caja) const {
    const std::lock_guard cerrojo(mutex_);
    if (const Entrada* e = buscar(bytes, huella))
      for (const auto& [k, ajustada] : e->ajustes)
        if (k.ancho == caja.ancho && k.alto == caja.alto) return ajustada;
    return std::nullopt;
  }

 private:
  static constexpr std::size_t kEntradas = 8;
  struct Entrada {
    std::int64_t bytes;
    QByteArray huella;
    std::vector<Ajuste> ajustes;
  };
  const Entrada* buscar(std::int64_t bytes, const QByteArray& huella) const {
    for (const Entrada& e : entradas_)
      if (e.bytes == bytes && e.huella == huella) return &e;
    return nullptr;
  }
  mutable std::mutex mutex_;
  std::vector<Entrada> entradas_;
};

Comprobadas& comprobadas();

}  // namespace editor::imagenes
