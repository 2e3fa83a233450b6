/*
 * Keeps menus as trees of MenuItem, edited by command id, and builds the default system menu from
 * the toolkit's translated words. TrackPopupMenu shows a menu either through the chooser that
 * SetMenuChooser installed or as a QMenu popup. For the popup it converts the tree with
 * FillToolkitMenu, which stores each command id in its action's data, and it reads the id back
 * from the chosen action.
 */
#include "platform/win/SystemMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include "platform/win/Messages.h"

namespace win {
namespace {

MenuChooser& chooser() {
  // Created on first use and empty until SetMenuChooser; an empty chooser means the toolkit popup
  // is shown.
  static MenuChooser c;
  return c;
}

MenuItem* findIn(std::vector<MenuItem>& items, std::uint32_t id) {
  for (auto& item : items) {
    // Depth first, so an earlier item's submenu is searched before later siblings. Separators and
    // submenu titles never match, even when 0 is sought.
    if (!item.separator && item.submenu.empty() && item.id == id) return &item;
    if (MenuItem* inner = findIn(item.submenu, id)) return inner;
  }
  return nullptr;
}

}  // namespace

void Menu::truncate(std::size_t count) {
  // A larger count leaves the menu unchanged.
  if (items.size() > count) items.resize(count);
}

void Menu::appendSeparator() {
  MenuItem item;
  item.separator = true;
  items.push_back(item);
}

void Menu::appendCommand(std::uint32_t id, const QString& text) {
  MenuItem item;
  item.id = id;
  item.text = text;
  items.push_back(item);
}

void Menu::appendSubmenu(const QString& title, std::vector<MenuItem> children) {
  MenuItem item;
  item.text = title;
  item.submenu = std::move(children);
  items.push_back(item);
}

MenuItem* Menu::find(std::uint32_t id) { return findIn(items, id); }
// findIn takes a mutable vector; the const overload shares it and hands the result back as const.
const MenuItem* Menu::find(std::uint32_t id) const { return findIn(const_cast<std::vector<MenuItem>&>(items), id); }

void Menu::enable(std::uint32_t id, bool enabled) {
  // An id that is not in the menu is ignored.
  if (MenuItem* item = find(id)) item->enabled = enabled;
}

void Menu::check(std::uint32_t id, bool checked) {
  if (MenuItem* item = find(id)) item->checked = checked;
}

Menu DefaultSystemMenu() {
  // The toolkit's own words for a window's menu, in the language of its installed translation.
  const auto word = [](const char* english) { return QCoreApplication::translate("QMdiSubWindow", english); };
  Menu m;
  m.appendCommand(SC_RESTORE, word("&Restore"));
  m.appendCommand(SC_MOVE, word("&Move"));
  m.appendCommand(SC_SIZE, word("&Size"));
  m.appendCommand(SC_MINIMIZE, word("Mi&nimize"));
  m.appendCommand(SC_MAXIMIZE, word("Ma&ximize"));
  m.appendSeparator();
  m.appendCommand(SC_CLOSE, word("&Close"));
  return m;
}

void FillToolkitMenu(QMenu& menu, const std::vector<MenuItem>& items) {
  for (const auto& item : items) {
    if (item.separator) {
      menu.addSeparator();
    } else if (!item.submenu.empty()) {
      // Recurses into a new submenu that the parent menu owns.
      FillToolkitMenu(*menu.addMenu(item.text), item.submenu);
    } else {
      QAction* action = menu.addAction(item.text);
      action->setData(item.id);
      action->setEnabled(item.enabled);
      // Only checked items are made checkable.
      if (item.checked) {
        action->setCheckable(true);
        action->setChecked(true);
      }
      if (item.isDefault) {
        QFont bold = action->font();
        bold.setBold(true);
        action->setFont(bold);
      }
    }
  }
}

void SetMenuChooser(MenuChooser c) { chooser() = std::move(c); }

std::uint32_t TrackPopupMenu(const Menu& menu, QPoint at, QWidget* owner) {
  // A chooser replaces the popup entirely, and owner is then unused.
  if (chooser()) return chooser()(menu, at);
  QMenu popup(owner);
  FillToolkitMenu(popup, menu.items);
  QAction* chosen = popup.exec(at);
  // A popup closed without a choice gives null and so 0.
  return chosen != nullptr ? chosen->data().toUInt() : 0;
}

}  // namespace win
