// The about box: product name, version, notes and the logo. Created hidden at start and shown
// modally from the Help menu.
#pragma once
#include <QDialog>
#include <QPixmap>

class QFrame;
class QLabel;
class QPushButton;

namespace quillet {

// MYLOGO with its white pixels in the given colour.
QPixmap LoadLogo(const QColor& face);

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);
  ~TAboutBox() override;

  QFrame* Panel1 = nullptr;
  QLabel* LogoImage = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* Version = nullptr;
  QLabel* Copyright = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Comments = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* OKButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  QPixmap logo_;
};

}  // namespace quillet
