#pragma once
// A menu as data: the window's system menu (the toolkit gives no access to the window
// manager's), its extension entries, and the popups built from it. Shown through the toolkit's
// popup menu; the chosen command id comes back.
#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QMenu;
class QWidget;

namespace win {

struct MenuItem {
  std::uint32_t id = 0;  // 0 for a separator or a submenu
  QString text;
  bool separator = false;
  bool enabled = true;
  bool checked = false;
  bool isDefault = false;
  std::vector<MenuItem> submenu;  // a submenu when not empty
  bool operator==(const MenuItem&) const = default;
};

struct Menu {
  std::vector<MenuItem> items;

  std::size_t count() const { return items.size(); }
  void truncate(std::size_t count);
  void appendSeparator();
  void appendCommand(std::uint32_t id, const QString& text);
  void appendSubmenu(const QString& title, std::vector<MenuItem> items);
  // The item with the command id, searched through submenus; null when none.
  MenuItem* find(std::uint32_t id);
  const MenuItem* find(std::uint32_t id) const;
  void enable(std::uint32_t id, bool enabled);
  void check(std::uint32_t id, bool checked);
};

// The system's own entries of a window's menu: Restore, Move, Size, Minimize, Maximize,
// separator, Close, in the language of the toolkit's translation installed.
Menu DefaultSystemMenu();

// Builds the toolkit menu of the data (commands carry their id).
void FillToolkitMenu(QMenu& menu, const std::vector<MenuItem>& items);

// Shows a menu at a global position; the chosen command id, or 0 when none was chosen.
// Tests install a chooser in place of the toolkit's modal popup.
using MenuChooser = std::function<std::uint32_t(const Menu& menu, QPoint at)>;
void SetMenuChooser(MenuChooser chooser);
std::uint32_t TrackPopupMenu(const Menu& menu, QPoint at, QWidget* owner);

}  // namespace win
