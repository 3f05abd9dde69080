#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "collections/contactimport.h"
#include "program/program.h"

namespace velmora {

// "导入联系人": what a contact file would do to the address book, under three headings (to be
// added, already there, refused and why), and "导入" to add the new ones.
class ContactImportDialog : public QDialog {
    Q_OBJECT
  public:
    ContactImportDialog(Program& program, ContactFile file, const QString& fileName,
                        QWidget* parent = nullptr);

    // How many were added when "导入" was pressed and the address book kept them.
    size_t added() const { return m_added; }

  private:
    void Import();

    Program& m_program;
    ContactFile m_file;
    size_t m_added = 0;
    QLabel* m_summary = nullptr;
    QTreeWidget* m_preview = nullptr;
    QPushButton* m_import = nullptr;
};

}  // namespace velmora
