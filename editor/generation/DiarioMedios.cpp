#include "editor/generation/DiarioMedios.h"

#include <exception>

#include "editor/Estado.h"
#include "platform/ado/Conexion.h"
#include "platform/ui/Dialogos.h"

namespace editor {
namespace {

// Drops the pending "PUT" of a name that differs from `archivo` in letter case only: the same
// record's file under a former extension, which no row names once `archivo` is written or deleted
// (a record names one extension), and, where names ignore case, the very file this line sends or
// removes.
void quitarPutDeOtroCaso(ado::Conexion& conexion, const ado::Valor& catalogo, const ado::Valor& archivo) {
  conexion.ejecutar("DELETE FROM comandosFtp WHERE Ncatalog = ? AND Tcomando = 'PUT' AND Tarchivo = ? COLLATE NOCASE "
                    "AND Tarchivo <> ?",
                    {catalogo, archivo, archivo});
}

// One row per catalogue and file (the table's unique pair): a new one is "PUT"; a "DEL" becomes
// "PUT"; any other command stays.
void anotarPut(ado::Conexion& conexion, const ado::Valor& catalogo, const ado::Valor& archivo) {
  quitarPutDeOtroCaso(conexion, catalogo, archivo);
  if (conexion.ejecutar("UPDATE comandosFtp SET Tcomando = 'PUT' WHERE Tarchivo = ? AND Ncatalog = ? AND Tcomando = 'DEL'",
                        {archivo, catalogo}) > 0)
    return;
  conexion.ejecutar("INSERT INTO comandosFtp (Ncatalog, Tarchivo, Tcomando) SELECT ?, ?, 'PUT' WHERE NOT EXISTS "
                    "(SELECT 1 FROM comandosFtp WHERE Tarchivo = ? AND Ncatalog = ?)",
                    {catalogo, archivo, archivo, catalogo});
}

void anotarDel(ado::Conexion& conexion, const ado::Valor& catalogo, const ado::Valor& archivo) {
  quitarPutDeOtroCaso(conexion, catalogo, archivo);
  conexion.ejecutar("DELETE FROM comandosFtp WHERE Tarchivo = ? AND Ncatalog = ?", {archivo, catalogo});
  conexion.ejecutar("INSERT INTO comandosFtp (Ncatalog, Tarchivo, Tcomando) VALUES (?, ?, 'DEL')", {catalogo, archivo});
}

}  // namespace

void avisar_diario_fallido(const QString& archivo) {
  Estado& e = estado();
  try {
    QString texto = palabra(5098);
    e.dialogos().mensaje(nullptr, texto.replace(QStringLiteral("[FILE]"), archivo), e.tituloPrograma, ui::Botones::Ok,
                         ui::Icono::Exclamacion);
  } catch (const std::exception&) {
    // The journal never fails towards its caller.
  }
}

void anotar_comando(const QString& comando, const QString& archivo) {
  anotar_comando(estado().catalogoActivo, comando, archivo);
}

void anotar_comando(std::int64_t catalogo, const QString& comando, const QString& archivo) {
  anotar_comando(estado().conexion, catalogo, comando, archivo);
}

void anotar_comando(ado::Conexion& conexion, std::int64_t catalogo, const QString& comando, const QString& archivo) {
  const ado::Valor numero(catalogo);
  const ado::Valor nombre(archivo.toStdString());
  if (comando == QLatin1String("PUT")) anotarPut(conexion, numero, nombre);
  else if (comando == QLatin1String("DEL")) anotarDel(conexion, numero, nombre);
}

bool anotar_en_transaccion(ado::Conexion& conexion, std::int64_t catalogo, const QString& comando,
                           const QString& archivo) {
  conexion.ejecutarGuion("SAVEPOINT lineaDiario;");
  try {
    anotar_comando(conexion, catalogo, comando, archivo);
    conexion.ejecutarGuion("RELEASE lineaDiario;");
    return true;
  } catch (const std::exception&) {
    // A failure that rolled the whole transaction back is the caller's failure.
    if (!conexion.enTransaccion()) throw;
    conexion.ejecutarGuion("ROLLBACK TO lineaDiario; RELEASE lineaDiario;");
    return false;
  }
}

void anotar_comando_ftp(const QString& comando, const QString& archivo) {
  try {
    anotar_comando(comando, archivo);
  } catch (const std::exception&) {
    avisar_diario_fallido(archivo);
  }
}

void anotar_comandos_ftp(const QString& comando, const std::vector<QString>& archivos) {
  ado::Conexion& conexion = estado().conexion;
  auto unaAUna = [&] {
    for (const QString& archivo : archivos) anotar_comando_ftp(comando, archivo);
  };
  if (archivos.size() < 2) return unaAUna();
  try {
    conexion.ejecutarGuion("SAVEPOINT diario;");
  } catch (const std::exception&) {
    return unaAUna();
  }
  // A failing statement undoes itself only and the transaction goes on; a failure that ends the
  // transaction (the database rolled it back whole) loses the lines before it, so then every
  // line is written again on its own.
  std::vector<QString> fallidos;
  bool perdida = false;
  for (const QString& archivo : archivos) {
    try {
      anotar_comando(comando, archivo);
    } catch (const std::exception&) {
      perdida = !conexion.enTransaccion();
      if (perdida) break;
      fallidos.push_back(archivo);
    }
  }
  if (!perdida) {
    try {
      conexion.ejecutarGuion("RELEASE diario;");
    } catch (const std::exception&) {
      perdida = true;
    }
  }
  if (perdida) {
    try {
      if (conexion.enTransaccion()) conexion.ejecutarGuion("ROLLBACK TO diario; RELEASE diario;");
    } catch (const std::exception&) {
      // Whatever the database kept of the batch, the lines written again make it whole.
    }
    return unaAUna();
  }
  for (const QString& archivo : fallidos) avisar_diario_fallido(archivo);
}

}  // namespace editor
