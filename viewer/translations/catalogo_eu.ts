<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="eu">
<context>
    <name>catalogo</name>
    <message>
        <source>No program on this computer opens files of this type: %1</source>
        <translation>Ordenagailu honetan ez dago mota honetako fitxategiak irekitzen dituen programarik: %1</translation>
    </message>
    <message>
        <source>This is not a folder: %1</source>
        <translation>Hau ez da karpeta bat: %1</translation>
    </message>
    <message>
        <source>The file could not be opened: %1</source>
        <translation>Ezin izan da fitxategia ireki: %1</translation>
    </message>
    <message>
        <source>The program could not be started: %1</source>
        <translation>Ezin izan da programa abiarazi: %1</translation>
    </message>
    <message>
        <source>The file was not found: %1</source>
        <translation>Ez da fitxategia aurkitu: %1</translation>
    </message>
    <message>
        <source>This is not a file that can be opened: %1</source>
        <translation>Hau ez da ireki daitekeen fitxategi bat: %1</translation>
    </message>
    <message>
        <source>This file lies outside the catalogue folder: %1</source>
        <translation>Fitxategi hau katalogoaren karpetatik kanpo dago: %1</translation>
    </message>
    <message>
        <source>The document could not be read: %1</source>
        <translation>Ezin izan da dokumentua irakurri: %1</translation>
    </message>
    <message>
        <source>Waiting for %1...</source>
        <translation>%1 fitxategiaren zain...</translation>
    </message>
    <message>
        <source>Opening %1...</source>
        <translation>%1 irekitzen...</translation>
    </message>
    <message>
        <source>The media back end cannot read files.</source>
        <translation>Multimedia-sistemak ezin ditu fitxategiak irakurri.</translation>
    </message>
    <message>
        <source>This file cannot be played.</source>
        <translation>Fitxategi hau ezin da erreproduzitu.</translation>
    </message>
    <message>
        <source>This file cannot be played.
%1</source>
        <translation>Fitxategi hau ezin da erreproduzitu.
%1</translation>
    </message>
    <message>
        <source>The file did not open.</source>
        <translation>Fitxategia ez da ireki.</translation>
    </message>
    <message>
        <source>The file could not be read.</source>
        <translation>Ezin izan da fitxategia irakurri.</translation>
    </message>
    <message>
        <source>The web browser cannot be started.</source>
        <translation>Ezin da web-nabigatzailea abiarazi.</translation>
    </message>
    <message>
        <source>The browser does not show the address that the page asked for.</source>
        <translation>Nabigatzaileak ez du orriak eskatu duen helbidea erakusten.</translation>
    </message>
    <message>
        <source>The browser does not show this address: %1</source>
        <translation>Nabigatzaileak ez du helbide hau erakusten: %1</translation>
    </message>
    <message>
        <source>A page from the web may not open the catalogue's files: %1</source>
        <translation>Webeko orri batek ezin ditu katalogoaren fitxategiak ireki: %1</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Pasahitza</translation>
    </message>
    <message>
        <source>%1 is protected by a password.
Password:</source>
        <translation>%1 fitxategia pasahitz batez babestuta dago.
Pasahitza:</translation>
    </message>
    <message>
        <source>The password is not correct.
Password of %1:</source>
        <translation>Pasahitza ez da zuzena.
%1 fitxategiaren pasahitza:</translation>
    </message>
    <message>
        <source>The file was not found.</source>
        <translation>Ez da fitxategia aurkitu.</translation>
    </message>
    <message>
        <source>This is not a PDF document, or it is damaged.</source>
        <translation>Hau ez da PDF dokumentu bat, edo kaltetuta dago.</translation>
    </message>
    <message>
        <source>The document is protected by a password, which was not given.</source>
        <translation>Dokumentua pasahitz batez babestuta dago, eta ez da pasahitza eman.</translation>
    </message>
    <message>
        <source>The document is protected in a way that cannot be opened here.</source>
        <translation>Dokumentua hemen ireki ezin den moduan babestuta dago.</translation>
    </message>
    <message>
        <source>The document cannot be opened.</source>
        <translation>Ezin da dokumentua ireki.</translation>
    </message>
    <message>
        <source>Only documents on this computer can be shown: %1</source>
        <translation>Ordenagailu honetako dokumentuak soilik erakuts daitezke: %1</translation>
    </message>
</context>
</TS>
