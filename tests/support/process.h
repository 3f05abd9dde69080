#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::test {

// A helper program started for a test (a fixture server); killed with the object. The program
// prints the port it listens on as its first line of output.
class ServerProcess {
  public:
    ServerProcess(const std::string& program, const std::vector<std::string>& args);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return m_port; }
    bool running() const { return m_pid > 0 && m_port > 0; }

  private:
    int m_pid = -1;
    int m_port = 0;
};

// Debian's python3, which has the test servers' modules.
std::string SystemPython();

// A self-signed certificate for 127.0.0.1 and localhost made with openssl in the folder:
// gives {certificate file, key file}; empty strings when openssl failed.
std::pair<std::string, std::string> MakeSelfSignedCertificate(const std::filesystem::path& folder);

// Runs a command line through the shell and gives its exit status; output goes to the files.
int RunCommand(const std::string& commandLine);

}  // namespace velmora::test
