<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>catalogo</name>
    <message>
        <source>No program on this computer opens files of this type: %1</source>
        <translation>Ningún programa de este ordenador abre archivos de este tipo: %1</translation>
    </message>
    <message>
        <source>This is not a folder: %1</source>
        <translation>Esto no es una carpeta: %1</translation>
    </message>
    <message>
        <source>The file could not be opened: %1</source>
        <translation>No se pudo abrir el archivo: %1</translation>
    </message>
    <message>
        <source>The program could not be started: %1</source>
        <translation>No se pudo iniciar el programa: %1</translation>
    </message>
    <message>
        <source>The file was not found: %1</source>
        <translation>No se encontró el archivo: %1</translation>
    </message>
    <message>
        <source>This is not a file that can be opened: %1</source>
        <translation>Esto no es un archivo que se pueda abrir: %1</translation>
    </message>
    <message>
        <source>This file lies outside the catalogue folder: %1</source>
        <translation>Este archivo está fuera de la carpeta del catálogo: %1</translation>
    </message>
    <message>
        <source>The document could not be read: %1</source>
        <translation>No se pudo leer el documento: %1</translation>
    </message>
    <message>
        <source>Waiting for %1...</source>
        <translation>Esperando a %1...</translation>
    </message>
    <message>
        <source>Opening %1...</source>
        <translation>Abriendo %1...</translation>
    </message>
    <message>
        <source>The media back end cannot read files.</source>
        <translation>El sistema multimedia no puede leer archivos.</translation>
    </message>
    <message>
        <source>This file cannot be played.</source>
        <translation>Este archivo no se puede reproducir.</translation>
    </message>
    <message>
        <source>This file cannot be played.
%1</source>
        <translation>Este archivo no se puede reproducir.
%1</translation>
    </message>
    <message>
        <source>The file did not open.</source>
        <translation>El archivo no se abrió.</translation>
    </message>
    <message>
        <source>The file could not be read.</source>
        <translation>No se pudo leer el archivo.</translation>
    </message>
    <message>
        <source>The web browser cannot be started.</source>
        <translation>No se puede iniciar el navegador web.</translation>
    </message>
    <message>
        <source>The browser does not show the address that the page asked for.</source>
        <translation>El navegador no muestra la dirección que pidió la página.</translation>
    </message>
    <message>
        <source>The browser does not show this address: %1</source>
        <translation>El navegador no muestra esta dirección: %1</translation>
    </message>
    <message>
        <source>A page from the web may not open the catalogue's files: %1</source>
        <translation>Una página de la web no puede abrir los archivos del catálogo: %1</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Contraseña</translation>
    </message>
    <message>
        <source>%1 is protected by a password.
Password:</source>
        <translation>%1 está protegido con una contraseña.
Contraseña:</translation>
    </message>
    <message>
        <source>The password is not correct.
Password of %1:</source>
        <translation>La contraseña no es correcta.
Contraseña de %1:</translation>
    </message>
    <message>
        <source>The file was not found.</source>
        <translation>No se encontró el archivo.</translation>
    </message>
    <message>
        <source>This is not a PDF document, or it is damaged.</source>
        <translation>Esto no es un documento PDF, o está dañado.</translation>
    </message>
    <message>
        <source>The document is protected by a password, which was not given.</source>
        <translation>El documento está protegido con una contraseña, que no se ha dado.</translation>
    </message>
    <message>
        <source>The document is protected in a way that cannot be opened here.</source>
        <translation>El documento está protegido de un modo que aquí no se puede abrir.</translation>
    </message>
    <message>
        <source>The document cannot be opened.</source>
        <translation>No se puede abrir el documento.</translation>
    </message>
    <message>
        <source>Only documents on this computer can be shown: %1</source>
        <translation>Solo se pueden mostrar documentos de este ordenador: %1</translation>
    </message>
</context>
</TS>
