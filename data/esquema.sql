-- The catalogue database. Row numbers are primary keys; a row's dependent rows go with it
-- (ON DELETE CASCADE); short texts hold at most 255 characters.
-- Catalogue and family numbers share one key space: a top-level family's Npadre is its
-- catalogue's number, so Npadre is checked by the program, not by a foreign key.

CREATE TABLE datosEmpresa (
  Nempresa INTEGER PRIMARY KEY NOT NULL,
  Tempresa TEXT CHECK (length(Tempresa) <= 255),
  Mdirecci TEXT,
  Tweb TEXT CHECK (length(Tweb) <= 255),
  Temail TEXT CHECK (length(Temail) <= 255),
  Tlogo TEXT CHECK (length(Tlogo) <= 255)
);

-- A company in use by a catalogue cannot be deleted.
CREATE TABLE datosCatalogo (
  Ncatalog INTEGER PRIMARY KEY NOT NULL,
  Tcatalog TEXT CHECK (length(Tcatalog) <= 255),
  Falta TEXT,
  Nempresa INTEGER REFERENCES datosEmpresa (Nempresa) ON DELETE RESTRICT,
  Tidioma TEXT CHECK (length(Tidioma) <= 255),
  Testilo TEXT CHECK (length(Testilo) <= 255),
  Mcatalog TEXT,
  Timagen TEXT CHECK (length(Timagen) <= 255)
);

CREATE TABLE seccionesCatalogo (
  Nseccion INTEGER PRIMARY KEY NOT NULL,
  Tseccion TEXT CHECK (length(Tseccion) <= 255),
  Norden INTEGER,
  Ncatalog INTEGER NOT NULL REFERENCES datosCatalogo (Ncatalog) ON DELETE CASCADE
);
CREATE INDEX seccionesPorCatalogo ON seccionesCatalogo (Ncatalog, Norden);

CREATE TABLE contenidoSecciones (
  Nconteni INTEGER PRIMARY KEY NOT NULL,
  Tconteni TEXT CHECK (length(Tconteni) <= 255),
  Mconteni TEXT,
  Timagen TEXT CHECK (length(Timagen) <= 255),
  Norden INTEGER,
  Nseccion INTEGER NOT NULL REFERENCES seccionesCatalogo (Nseccion) ON DELETE CASCADE
);
CREATE INDEX contenidosPorSeccion ON contenidoSecciones (Nseccion, Norden);

CREATE TABLE estructuraCatalogo (
  Nfamilia INTEGER PRIMARY KEY NOT NULL,
  Npadre INTEGER NOT NULL,
  Tfamilia TEXT CHECK (length(Tfamilia) <= 255),
  Norden INTEGER,
  Ncatalog INTEGER NOT NULL REFERENCES datosCatalogo (Ncatalog) ON DELETE CASCADE
);
CREATE INDEX familiasPorPadre ON estructuraCatalogo (Npadre, Norden);
CREATE INDEX familiasPorCatalogo ON estructuraCatalogo (Ncatalog);

-- Deleting a family deletes its subfamilies (a top-level family's parent is the catalogue,
-- which its own foreign key covers).
CREATE TRIGGER borrarSubfamilias AFTER DELETE ON estructuraCatalogo
BEGIN
  DELETE FROM estructuraCatalogo WHERE Npadre = OLD.Nfamilia AND Nfamilia <> OLD.Nfamilia;
END;

CREATE TABLE articulos (
  Narticul INTEGER PRIMARY KEY NOT NULL,
  Treferen TEXT CHECK (length(Treferen) <= 255),
  Tarticul TEXT CHECK (length(Tarticul) <= 255),
  Marticul TEXT,
  Norden INTEGER,
  Tfoto TEXT CHECK (length(Tfoto) <= 255),
  Tprecio TEXT CHECK (length(Tprecio) <= 255),
  Nfamilia INTEGER NOT NULL REFERENCES estructuraCatalogo (Nfamilia) ON DELETE CASCADE
);
CREATE INDEX articulosPorFamilia ON articulos (Nfamilia, Norden);

CREATE TABLE documentos (
  Ndocumen INTEGER PRIMARY KEY NOT NULL,
  Tdocumen TEXT CHECK (length(Tdocumen) <= 255),
  Mdocumen TEXT,
  Textensi TEXT CHECK (length(Textensi) <= 255),
  Norden INTEGER,
  Narticul INTEGER NOT NULL REFERENCES articulos (Narticul) ON DELETE CASCADE
);
CREATE INDEX documentosPorArticulo ON documentos (Narticul, Norden);

CREATE TABLE comandosFtp (
  Ncatalog INTEGER NOT NULL REFERENCES datosCatalogo (Ncatalog) ON DELETE CASCADE,
  Tarchivo TEXT NOT NULL CHECK (length(Tarchivo) <= 255),
  Tcomando TEXT CHECK (length(Tcomando) <= 255),
  UNIQUE (Ncatalog, Tarchivo)
);

-- Media files whose rows are committed before the files take their final names in
-- "salida/files": the final name, and the prepared file (its path in that folder) that the
-- committed rows stand for, with the digest of that file's bytes (Tcontenido), which tells it
-- under its final name wherever the folder was copied, and the catalogue whose media journal
-- gets the file's "PUT" once it is placed (Ndiario; none for covers and logos). Nidentidad is
-- the file's number on its disk that an earlier version recorded instead. Written in the
-- transaction that stores the rows; removed in the one that places the file (or finds that no
-- row names it any more). The editor's start places what a killed or closed run left here.
CREATE TABLE mediosConfirmados (
  Tarchivo TEXT PRIMARY KEY NOT NULL CHECK (length(Tarchivo) <= 255),
  Tpreparado TEXT NOT NULL CHECK (length(Tpreparado) <= 255),
  Nidentidad INTEGER,
  Tcontenido TEXT CHECK (length(Tcontenido) <= 255),
  Ndiario INTEGER
);

-- Media files in "salida/files" whose removal a commit owes: the files of the rows it deleted
-- and of the extension a save replaced, recorded in the transaction that changes the rows (with
-- the "DEL" lines of the media journal they call for); removed in the one that removes the file
-- while no row names it. The editor's start removes what a killed or closed run left here.
CREATE TABLE mediosPorQuitar (
  Tarchivo TEXT PRIMARY KEY NOT NULL CHECK (length(Tarchivo) <= 255)
);
