#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <filesystem>

namespace velmora {

// One desktop program per data folder: a second start on the same folder asks the first to come
// to the front and ends, instead of showing a second set of windows over the same files.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    explicit SingleInstance(const std::filesystem::path& dataFolder, QObject* parent = nullptr);

    // True when a program on this folder answered: it was asked to come to the front.
    bool HandedOver(int waitMs = 1000);
    // This program takes the folder; later starts reach it. False when it could not listen.
    bool Listen();

    const QString& name() const { return m_name; }

  signals:
    void raiseRequested();

  private:
    QString m_name;
    QLocalServer m_server;
};

}  // namespace velmora
