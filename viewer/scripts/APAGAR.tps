// Back to the user's display mode, and the main window centred on it.
DirectX.restore();
wnd = getMainWnd();
wnd.center();
