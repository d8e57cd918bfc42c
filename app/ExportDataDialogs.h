#pragma once
#include <memory>
#include <optional>
#include <string>

#include "app/ExportDataCommand.h"

class QFileDialog;
class QMessageBox;
class QWidget;

// The Qt dialogs behind the Export Data hooks. Paths cross as file-system bytes.

// The main window's save dialog: "Save Study", the *.txt filter, at folder with fileName proposed.
// It asks nothing about existing files: the command prompts for the final name itself.
std::unique_ptr<QFileDialog> MakeExportSaveDialog(QWidget* parent, const std::string& folder,
                                                  const std::string& fileName);
std::optional<std::string> RunExportSaveDialog(QWidget* parent, const std::string& folder,
                                               const std::string& fileName);

// "The file already exist. Do you want to overwirte it?": empty title, OK and Cancel, warning icon.
std::unique_ptr<QMessageBox> MakeOverwritePrompt(QWidget* parent);
ExportDataCommand::Answer OverwriteAnswer(int button);
ExportDataCommand::Answer RunOverwritePrompt(QWidget* parent);
