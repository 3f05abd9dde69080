/*
 * Shows what importing a parsed contact file would do, and performs the import on request. The
 * constructor asks the program for a preview once. It lists the contacts under three headings (to
 * add, already present, refused), each with its count, and repeats those counts in a summary line.
 * Pressing the import button asks the program to import for real. Only when the program reports
 * the result saved does the dialog record how many were added and close as accepted. Otherwise it
 * stays open unchanged.
 */
#include "ui/contactimportdialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QVBoxLayout>

namespace velmora {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Makes a top-level item spanning every column, with the count appended, and expands it.
// objectName is stored under Qt::UserRole in column 0 as a fixed key beside the shown text.
QTreeWidgetItem* Heading(QTreeWidget* tree, const QString& objectName, const QString& text,
                         size_t count) {
    auto* item = new QTreeWidgetItem(tree, {text + QStringLiteral("（%1）").arg(count)});
    item->setData(0, Qt::UserRole, objectName);
    item->setFirstColumnSpanned(true);
    item->setExpanded(true);
    return item;
}

// A child row of name, address and note; the new item is owned by its heading.
void Row(QTreeWidgetItem* heading, const ImportedContact& contact, const std::string& note) {
    new QTreeWidgetItem(heading, {Q(contact.name), Q(contact.address), Q(note)});
}

// "1990年5月20日", "5月1日" without the year.
std::string BirthdayText(const ContactBirthday& birthday) {
    // A zero year is taken as unknown and left out.
    return (birthday.year ? std::to_string(birthday.year) + "年" : std::string()) +
           std::to_string(birthday.month) + "月" + std::to_string(birthday.day) + "日";
}

}  // namespace

ContactImportDialog::ContactImportDialog(Program& program, ContactFile file,
                                         const QString& fileName, QWidget* parent)
    : QDialog(parent), m_program(program), m_file(std::move(file)) {
    setObjectName(QStringLiteral("ContactImportDialog"));
    setWindowTitle(QStringLiteral("导入联系人"));
    resize(560, 400);

    // What the address book is on the disk now: another program may have changed it.
    const ContactImportPreview preview = m_program.PreviewContacts(m_file);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("importSummary"));
    m_summary->setWordWrap(true);
    // The read count covers every contact in the file, so it is the sum of the three preview
    // counts only when the preview accounts for each one. Any kind other than VCard is shown as
    // CSV.
    m_summary->setText(
        QStringLiteral("%1：读出%2个地址（%3，%4）。将添加%5个，通讯录中已有%6个，不能导入%7个。")
            .arg(fileName)
            .arg(m_file.contacts.size())
            .arg(m_file.kind == ContactFile::Kind::VCard ? QStringLiteral("vCard")
                                                         : QStringLiteral("CSV"))
            .arg(Q(m_file.encoding))
            .arg(preview.added.size())
            .arg(preview.existing.size())
            .arg(preview.refused.size()));

    m_preview = new QTreeWidget(this);
    m_preview->setObjectName(QStringLiteral("importPreview"));
    m_preview->setHeaderLabels(
        {QStringLiteral("名字"), QStringLiteral("邮件地址"), QStringLiteral("说明")});
    m_preview->setRootIsDecorated(true);
    m_preview->setSelectionMode(QAbstractItemView::NoSelection);
    QTreeWidgetItem* added =
        Heading(m_preview, QStringLiteral("added"), QStringLiteral("将添加"), preview.added.size());
    // Only a birthday makes a note for a contact to be added; otherwise the note is empty.
    for (const ImportedContact& contact : preview.added)
        Row(added, contact, contact.birthday ? "生日 " + BirthdayText(*contact.birthday) : "");
    QTreeWidgetItem* existing = Heading(m_preview, QStringLiteral("existing"),
                                        QStringLiteral("通讯录中已有"), preview.existing.size());
    // The note names the address book entry the contact matches.
    for (const auto& entry : preview.existing) Row(existing, entry.contact, "已有：" + entry.entry);
    QTreeWidgetItem* refused = Heading(m_preview, QStringLiteral("refused"),
                                       QStringLiteral("不能导入"), preview.refused.size());
    // The reason text comes from the contact and its refusal together.
    for (const auto& entry : preview.refused)
        Row(refused, entry.contact, ContactRefusalText(entry.contact, entry.refusal));
    m_preview->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    auto* buttons = new QDialogButtonBox(this);
    m_import = buttons->addButton(QStringLiteral("导入"), QDialogButtonBox::AcceptRole);
    m_import->setObjectName(QStringLiteral("importButton"));
    // Nothing new to add means nothing to import, so the button starts disabled.
    m_import->setEnabled(!preview.added.empty());
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Wired to Import rather than straight to accept, so a failed save leaves the dialog open.
    connect(m_import, &QPushButton::clicked, this, &ContactImportDialog::Import);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_preview, 1);
    layout->addWidget(buttons);
}

void ContactImportDialog::Import() {
    // Imports against the address book as it is now; the count recorded comes from this result's
    // own preview, not from the list shown.
    const Program::ContactImport result = m_program.ImportContacts(m_file);
    // Not kept: the program said why, and the window stays for another try.
    if (!result.saved) return;
    m_added = result.preview.added.size();
    accept();
}

}  // namespace velmora
