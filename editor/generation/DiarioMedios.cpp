#include "editor/generation/DiarioMedios.h"

#include <exception>

#include "editor/Estado.h"
#include "platform/ado/Recordset.h"
#include "platform/ui/Dialogos.h"

namespace editor {
namespace {

void anotarPut(ado::Conexion& conexion, const ado::Valor& catalogo, const ado::Valor& archivo) {
  ado::Recordset rs;
  rs.abrir("SELECT Ncatalog, Tarchivo, Tcomando FROM comandosFtp WHERE Tarchivo = ? AND Ncatalog = ?", conexion,
           {archivo, catalogo});
  if (rs.eof()) {
    rs.addNew();
    rs.asignar("Ncatalog", catalogo);
    rs.asignar("Tcomando", "PUT");
    rs.asignar("Tarchivo", archivo);
    rs.update();
  } else if (rs.campo("Tcomando") == ado::Valor("DEL")) {
    rs.asignar("Tcomando", "PUT");
    rs.update();
  }
}

void anotarDel(ado::Conexion& conexion, const ado::Valor& catalogo, const ado::Valor& archivo) {
  conexion.ejecutar("DELETE FROM comandosFtp WHERE Tarchivo = ? AND Ncatalog = ?", {archivo, catalogo});
  conexion.ejecutar("INSERT INTO comandosFtp (Ncatalog, Tarchivo, Tcomando) VALUES (?, ?, 'DEL')", {catalogo, archivo});
}

}  // namespace

void anotar_comando(const QString& comando, const QString& archivo) {
  Estado& e = estado();
  const ado::Valor catalogo(std::int64_t{e.catalogoActivo});
  const ado::Valor nombre(archivo.toStdString());
  if (comando == QLatin1String("PUT")) anotarPut(e.conexion, catalogo, nombre);
  else if (comando == QLatin1String("DEL")) anotarDel(e.conexion, catalogo, nombre);
}

void anotar_comando_ftp(const QString& comando, const QString& archivo) {
  Estado& e = estado();
  try {
    anotar_comando(comando, archivo);
  } catch (const std::exception&) {
    try {
      QString texto = palabra(5098);
      e.dialogos().mensaje(nullptr, texto.replace(QStringLiteral("[FILE]"), archivo), e.tituloPrograma,
                           ui::Botones::Ok, ui::Icono::Exclamacion);
    } catch (const std::exception&) {
      // The journal never fails towards its caller.
    }
  }
}

}  // namespace editor
