// The desktop program with its main window on the screen (offscreen), editing its lists as the
// windows' buttons do, for the kill loops: "begin N" before change N, then what it did, as
// "done LIST TOKEN" (a line holding TOKEN is in LIST) or "gone LIST TOKEN" (no line holds it),
// once the program reported it made. The loop kills it at any moment and then checks the files.
//
// usage: crash_desktop_driver DATA_DIR FIRST COUNT [PAUSE_MS]
//   makes COUNT changes numbered from FIRST, PAUSE_MS apart (default 0), then closes the main
//   window as a user would (which folds the journal) and exits.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>

#include "collections/entryeditor.h"
#include "collections/greetings.h"
#include "harvest/browserscan.h"
#include "platform/qt/qtprogramparts.h"
#include "platform/qt/qtsettingsstore.h"
#include "platform/secretstore.h"
#include "program/program.h"
#include "support/doubles.h"
#include "ui/mainwindow.h"

namespace velmora {
namespace {

// A card without a Flash movie goes all the same; every other question is answered no (a save
// that failed on closing is not tried again for ever).
class DriverPrompter : public Prompter {
  public:
    void Inform(const std::string& message, const std::string&) override {
        std::cerr << "inform: " << message << "\n";
    }
    bool Confirm(const std::string& message, const std::string&) override {
        return message == designtext::kNoFlash;
    }
    std::string Ask(const std::string&, const std::string&, const std::string&) override {
        return {};
    }
};

std::string Token(long n) { return "T" + std::to_string(n) + "T"; }

void Say(const char* what, const char* list, const std::string& token) {
    std::printf("%s %s %s\n", what, list, token.c_str());
    std::fflush(stdout);
}

long IndexHolding(const TextList& list, const std::string& token) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].find(token) != std::string::npos) return static_cast<long>(i);
    return -1;
}

// One change, numbered n; what it did is printed once the program says it is made.
void Change(Program& program, long n) {
    const std::string token = Token(n);
    switch (n % 7) {
        case 0: {
            EntryEditor editor;
            editor.OpenToAddContact();
            editor.SetFirstField("友" + token);
            editor.SetSecondField(token + "@example.org");
            if (program.EntryOk(editor, -1, -1) == EntryEditor::OkResult::Added)
                Say("done", "contacts", token);
            break;
        }
        case 1: {
            GreetingEditor editor;
            editor.OpenToAdd();
            editor.SetText("新年快乐" + token + "\r\n万事如意");
            if (program.GreetingOk(editor, -1) == GreetingEditor::OkResult::Added)
                Say("done", "greetings", token);
            break;
        }
        case 2: {
            EntryEditor editor;
            editor.OpenToAddSite();
            editor.SetFirstField("贺卡站" + token);
            editor.SetSecondField("http://" + token + ".example/");
            if (program.EntryOk(editor, -1, -1) == EntryEditor::OkResult::Added)
                Say("done", "sites", token);
            break;
        }
        case 3:
        case 5: {
            CardDesign& design = program.EnsureDesign();
            design.SetAddressEntry(token + "@example.org");
            (void)design.AddRecipient(program.prompter());
            design.SetSubject("贺卡" + token);
            design.SelectDate(Date{2030, 1, 1});
            const bool draft = n % 7 == 5;
            if (draft ? program.SaveDesignAsDraft() : program.QueueDesign())
                Say("done", draft ? "drafts" : "outbox", token);
            program.CloseDesign();
            break;
        }
        case 4: {
            // The contact of three changes ago, when this run made it, changes its address.
            const std::string old = Token(n - 4);
            const long index = IndexHolding(program.list(ListId::Contacts), old);
            if (index < 0) break;
            EntryEditor editor;
            if (!editor.OpenToChangeContact(program.list(ListId::Contacts),
                                            static_cast<int>(index)))
                break;
            editor.SetSecondField(token + "@example.net");
            if (program.EntryOk(editor, static_cast<int>(index), -1) ==
                EntryEditor::OkResult::Changed) {
                Say("gone", "contacts", old + "@");
                Say("done", "contacts", token);
            }
            break;
        }
        case 6: {
            // The draft of the change before goes.
            const std::string old = Token(n - 1);
            const long index = IndexHolding(program.list(ListId::Drafts), old);
            if (index >= 0 && program.DeleteLine(Mailbox::Drafts, static_cast<int>(index)))
                Say("gone", "drafts", old);
            break;
        }
    }
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
    using namespace velmora;
    if (argc < 4) {
        std::cerr << "usage: crash_desktop_driver DATA_DIR FIRST COUNT [PAUSE_MS]\n";
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setQuitOnLastWindowClosed(false);
    const long first = std::stol(argv[2]);
    const long count = std::stol(argv[3]);
    const int pauseMs = argc > 4 ? std::stoi(argv[4]) : 0;

    QtSettingsStore settings;
    MemorySecretStore secrets;
    DriverPrompter prompter;
    QtProgramParts parts;
    Program program(AppDir(argv[1]), parts.Platform(settings, secrets, prompter));
    FixedBrowserAddresses browsers;
    auto* window = new MainWindow(
        program, [](const QUrl&) { return false; }, browsers);
    QObject::connect(window, &MainWindow::shutDown, &app, [] { QApplication::exit(0); });
    window->Start(nullptr);
    std::printf("started\n");
    std::fflush(stdout);

    long n = first;
    QTimer step;
    step.setInterval(pauseMs);
    QObject::connect(&step, &QTimer::timeout, &app, [&] {
        if (n >= first + count) {
            step.stop();
            window->close();
            return;
        }
        std::printf("begin %ld\n", n);
        std::fflush(stdout);
        Change(program, n++);
    });
    step.start();
    const int code = QApplication::exec();
    delete window;
    std::printf("closed\n");
    std::fflush(stdout);
    return code;
}
