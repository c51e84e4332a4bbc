/*
 * Builds a small fixed-size dialog from hard-coded pixel positions. The constructor creates the
 * panel, the labels and the OK button, then calls FormCreate to colour the logo's background and
 * put it in its label. AddLabel places a text and picks the largest font, up to the one asked for,
 * that fits its rectangle. Each time the box is shown it is centred on its screen again.
 */
#include "ui/QuilAbou.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace quillet {

namespace {

// "MS Sans Serif" where it exists, else the nearest sans-serif face Qt finds.
QFont DialogFont(int pixelHeight, bool bold) {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  // Sizes are in pixels, like the label rectangles, so text and layout keep their proportions.
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  return font;
}

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, const QRect& place, const QFont& font,
                 const QColor& colour = QColor()) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  // Plain text keeps Qt from reading markup into the string.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setGeometry(place);
  // Where "MS Sans Serif" is missing its stand-in is usually wider: shrink until the text fits.
  QFont fitted = font;
  const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
  // Goes down one pixel at a time and stops at 6 even if the text is still too large.
  while (fitted.pixelSize() > 6) {
    // The height of 10000 leaves room for the wrapped text, so the result shows the height it
    // really needs at this width.
    const QRect need = QFontMetrics(fitted).boundingRect(QRect(0, 0, place.width(), 10000), flags, text);
    if (need.width() <= place.width() && need.height() <= place.height()) break;
    fitted.setPixelSize(fitted.pixelSize() - 1);
  }
  label->setFont(fitted);
  // Without a valid colour the label keeps the palette it inherits.
  if (colour.isValid()) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
  }
  return label;
}

}  // namespace

// Replaces pure white with the face colour, so the logo seems transparent. The mask leaves out the
// top byte, which holds no colour in RGB32. If the image does not load, its height is 0, the loop
// does nothing and the pixmap is null.
QPixmap LoadLogo(const QColor& face) {
  QImage logo = QImage(QStringLiteral(":/mylogo.png")).convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < logo.height(); ++y)
    for (int x = 0; x < logo.width(); ++x)
      if ((logo.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu) logo.setPixel(x, y, face.rgb());
  return QPixmap::fromImage(logo);
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("About Quillet"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(298, 273);
  // Closing this box must not count as closing the application's last window.
  setAttribute(Qt::WA_QuitOnClose, false);
  QFont systemFont = font();
  systemFont.setPixelSize(13);
  // Set before the children are made; they inherit this font unless given their own.
  setFont(systemFont);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(8, 8, 281, 217);
  Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

  LogoImage = new QLabel(Panel1);
  LogoImage->setObjectName(QStringLiteral("LogoImage"));
  LogoImage->setGeometry(8, 8, 64, 64);
  // The logo is stretched to the label's 64 by 64 pixels, whatever its own size.
  LogoImage->setScaledContents(true);

  const QColor black = Qt::black;
  // The byte B4 is an acute accent in Latin-1; read as UTF-8 it would be invalid.
  ProductName = AddLabel(Panel1, "ProductName", QString::fromLatin1("`` Quillet \xB4\xB4"), {88, 16, 177, 30},
                         DialogFont(24, true), black);
  Version = AddLabel(Panel1, "Version", QStringLiteral("Version 0.5 b"), {88, 48, 177, 13}, DialogFont(13, true), black);
  Copyright = AddLabel(Panel1, "Copyright", QStringLiteral("Copyright \u00A9 The Quillet developers"),
                       {8, 80, 265, 13}, DialogFont(11, true), black);
  Label1 = AddLabel(Panel1, "Label1", QStringLiteral("All rights reserved."), {8, 96, 265, 16}, DialogFont(11, true),
                    palette().color(QPalette::WindowText));
  Comments = AddLabel(Panel1, "Comments",
                      QStringLiteral("Note:  This is a beta version.  Use with care.  Please report any bugs, comments etc. to:"),
                      {9, 120, 265, 33}, DialogFont(13, false), black);
  // AddLabel measured the text as wrapped, so the label must wrap for the chosen size to hold.
  Comments->setWordWrap(true);
  Label3 = AddLabel(Panel1, "Label3", QStringLiteral("quillet@example.org"), {8, 157, 265, 16}, DialogFont(16, false));
  Label2 = AddLabel(Panel1, "Label2", QStringLiteral("Use it at your own risk !!!"), {8, 185, 265, 16}, DialogFont(13, true));

  OKButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setGeometry(111, 237, 77, 27);
  // Starts from the dialog's font, so the button differs in size alone.
  QFont buttonFont = font();
  buttonFont.setPixelSize(11);
  OKButton->setFont(buttonFont);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

  // Has to come after LogoImage exists, since it sets the pixmap there.
  FormCreate();
}

TAboutBox::~TAboutBox() = default;  // the logo goes with the box

void TAboutBox::FormCreate() {
  // The button colour is read once, here; a later palette change does not recolour the logo.
  logo_ = LoadLogo(palette().color(QPalette::Button));
  LogoImage->setPixmap(logo_);
}

void TAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Moves the top left corner to the screen's centre less half the box. The available area leaves
  // out space such as a taskbar.
  if (QScreen* where = screen()) move(where->availableGeometry().center() - rect().center());
  OKButton->setFocus();
}

}  // namespace quillet
