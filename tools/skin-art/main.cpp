// skin-art: draws every picture of the file module's skins and writes their main.xml.
//
//   skin-art DATA_SKINS_FOLDER     writes DATA_SKINS_FOLDER/K (Korean) and DATA_SKINS_FOLDER/E (English)
//
// The pictures are vector drawings (gradients, rounded shapes, line icons) in the programs' look:
// a slate caption and frame, light panels and the teal accent of the transfer display. Both skins
// share the layout; they differ in the texts drawn into the toolbar buttons and the pane labels,
// the caption and the tool tips. The build packs each folder into the program's skin archive.
#include <cstdio>
#include <functional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QXmlStreamWriter>

namespace {

// The look.
const QColor kCaptionTop(0x33, 0x4d, 0x66);
const QColor kCaptionBottom(0x1f, 0x31, 0x42);
const QColor kFrameOuter(0x0f, 0x1b, 0x26);
const QColor kFrameInner(0x3b, 0x55, 0x6d);
const QColor kFrameBody(0x22, 0x35, 0x47);
const QColor kWindowBody(0xe9, 0xee, 0xf3);
const QColor kPanelTop(0xff, 0xff, 0xff);
const QColor kPanelBottom(0xe6, 0xec, 0xf1);
const QColor kPanelLine(0xc4, 0xcf, 0xd9);
const QColor kAccent(78, 189, 227);
const QColor kAccentDark(0x1c, 0x8c, 0xbd);
const QColor kInk(0x2c, 0x44, 0x58);
const QColor kMuted(0xa4, 0xb0, 0xbb);
const QColor kHoverFill(0xe1, 0xf3, 0xfb);
const QColor kHoverLine(0x9c, 0xd7, 0xed);
const QColor kPressFill(0xc6, 0xe8, 0xf6);

// A button is drawn once per state. Disable affects only colours, while Down also nudges the
// content of most buttons by one pixel so that it looks pressed in.
enum class State { Up, Down, Highlight, Disable };
struct StateName {
    State state;
    const char* suffix;
};
// This table ties a state to the suffix of its picture file, so the Down picture of btnUpload is
// saved as btnUpload_dn.png. A new state needs a row here, because buttonPictures walks this table
// and not the enum.
const StateName kButtonStates[] = {
    {State::Up, "_up"}, {State::Down, "_dn"}, {State::Highlight, "_hi"}, {State::Disable, "_di"}};

// The switch in drawIcon has no default branch, so a value added here without a case there draws
// nothing and leaves the button with its text or background alone.
enum class Icon {
    Upload,
    Download,
    NewFolder,
    Rename,
    Delete,
    Refresh,
    Cancel,
    Exit,
    ParentFolder,
    Computer,
    RemoteComputer,
    ArrowRight,
    ArrowLeft
};

// A new QImage holds uninitialised pixels, so the fill is what makes untouched areas transparent.
// The premultiplied format is the one QPainter blends into most efficiently.
QImage canvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Antialiasing is off in a fresh painter, so functions drawing curves or slanted lines call this
// first. Those that only fill whole-pixel rectangles, such as band and separator, skip it and
// still get sharp edges.
void start(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

QFont font(int pixels, bool bold = false) {
    QFont f(QStringLiteral("Noto Sans CJK KR"));
    // The size is in pixels, not points, because labels must fit boxes of fixed pixel size
    // whatever resolution the platform reports.
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// Round caps reach half the pen width past both end points, so a stroke is a little longer than
// its coordinates. Icon strokes keep a margin inside their box partly for this reason.
QPen line(const QColor& colour, double width) {
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The tab takes 40 percent of the width, but the 2, 3 and 5 pixel offsets are absolute. The tab
// therefore keeps its height when the icon grows, and a much smaller box would look out of
// proportion.
QPainterPath folderShape(const QRectF& r) {
    QPainterPath path;
    const double tab = r.width() * 0.4;
    path.moveTo(r.left(), r.top() + 2);
    path.lineTo(r.left() + tab, r.top() + 2);
    path.lineTo(r.left() + tab + 3, r.top() + 5);
    path.lineTo(r.right(), r.top() + 5);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    return path;
}

void arrow(QPainter& p, QPointF from, QPointF to, double head, const QPen& pen) {
    p.setPen(pen);
    p.drawLine(from, to);
    // The head is made from the shaft reversed: a line starting at the tip and running back to the
    // tail. Shortening it to head and turning it 40 degrees either way gives the two barbs, since
    // setAngle keeps the start point and length. The two ends must differ, or there is no
    // direction to turn from.
    QLineF back(to, from);
    QLineF wing = back;
    wing.setLength(head);
    wing.setAngle(back.angle() + 40);
    p.drawLine(wing);
    wing.setAngle(back.angle() - 40);
    p.drawLine(wing);
}

void monitor(QPainter& p, const QRectF& r, const QColor& ink, const QColor& screen) {
    // The screen takes the top 72 percent of the height and the stand and foot fill the rest. With
    // a height of 17.6, the screen is about 12.7 high. The outline is a fixed 1.6 pixels and does
    // not scale with the box.
    const QRectF face(r.left(), r.top(), r.width(), r.height() * 0.72);
    p.setPen(line(ink, 1.6));
    p.setBrush(screen);
    p.drawRoundedRect(face, 2, 2);
    p.drawLine(QPointF(r.center().x(), face.bottom()), QPointF(r.center().x(), r.bottom() - 1));
    p.drawLine(QPointF(r.center().x() - r.width() * 0.25, r.bottom() - 0.5),
               QPointF(r.center().x() + r.width() * 0.25, r.bottom() - 0.5));
}

// A line icon in a square box; `main` is the accent part, `ink` the outline.
void drawIcon(QPainter& p, Icon icon, const QRectF& box, const QColor& main, const QColor& ink) {
    // The cases change pen and brush freely, so the caller's settings are saved here and put back
    // after the switch. Each case must leave with break; a return would skip the restore.
    p.save();
    p.setBrush(Qt::NoBrush);
    // Coordinates and pen widths below are fractions of the box width, so one drawing serves
    // several sizes. A 20 pixel box gives an ink pen of about 1.8 and an accent pen of about 2.2.
    // The box is expected to be square, as heights are scaled by s too.
    const double s = box.width();
    const QPointF c = box.center();
    const QPen inkPen = line(ink, s / 11.0);
    const QPen mainPen = line(main, s / 9.0);
    switch (icon) {
        case Icon::Upload:
        case Icon::Download: {
            p.setPen(inkPen);
            // The tray is an open path with three sides, and no brush is set, so it stays a bare
            // outline. The arrow ends at 0.68 of the box, slightly below the tray's rim at 0.62,
            // which makes it dip into the opening.
            QPainterPath tray;
            tray.moveTo(box.left() + s * 0.12, box.top() + s * 0.62);
            tray.lineTo(box.left() + s * 0.12, box.bottom() - s * 0.1);
            tray.lineTo(box.right() - s * 0.12, box.bottom() - s * 0.1);
            tray.lineTo(box.right() - s * 0.12, box.top() + s * 0.62);
            p.drawPath(tray);
            const QPointF top(c.x(), box.top() + s * 0.08), bottom(c.x(), box.top() + s * 0.68);
            if (icon == Icon::Upload)
                arrow(p, bottom, top, s * 0.3, mainPen);
            else
                arrow(p, top, bottom, s * 0.3, mainPen);
            break;
        }
        case Icon::NewFolder: {
            p.setPen(inkPen);
            // The folder yellow is fixed and does not follow main or ink, so it is the same in
            // each button state.
            p.setBrush(QColor(0xff, 0xd9, 0x7a));
            p.drawPath(folderShape(box.adjusted(s * 0.06, s * 0.14, -s * 0.06, -s * 0.1)));
            p.setPen(line(main, s / 8.0));
            p.drawLine(QPointF(c.x(), c.y() - s * 0.1), QPointF(c.x(), c.y() + s * 0.3));
            p.drawLine(QPointF(c.x() - s * 0.2, c.y() + s * 0.1), QPointF(c.x() + s * 0.2, c.y() + s * 0.1));
            break;
        }
        case Icon::Rename: {
            // A text line being written over by a pencil.
            p.setPen(line(ink, s / 11.0));
            p.drawLine(QPointF(box.left() + s * 0.08, box.bottom() - s * 0.08),
                       QPointF(box.right() - s * 0.08, box.bottom() - s * 0.08));
            QPainterPath pencil;
            // The pencil's corners are offsets from its tip, so moving this one point moves the
            // whole pencil. The shaft runs up and to the right at 45 degrees.
            const QPointF tip(box.left() + s * 0.18, box.bottom() - s * 0.24);
            pencil.moveTo(tip);
            pencil.lineTo(tip + QPointF(s * 0.08, -s * 0.22));
            pencil.lineTo(tip + QPointF(s * 0.58, -s * 0.72));
            pencil.lineTo(tip + QPointF(s * 0.72, -s * 0.58));
            pencil.lineTo(tip + QPointF(s * 0.22, -s * 0.08));
            pencil.closeSubpath();
            p.setBrush(main);
            p.setPen(line(ink, s / 14.0));
            p.drawPath(pencil);
            // Joins the second and fifth corners of the outline, which separates the sharpened
            // point from the shaft.
            p.drawLine(tip + QPointF(s * 0.08, -s * 0.22), tip + QPointF(s * 0.22, -s * 0.08));
            break;
        }
        case Icon::Delete: {
            p.setPen(inkPen);
            // The body narrows by 5 percent of s on both sides towards the bottom and is left open
            // at the top. Its rim is at 0.3 of the box, below the lid at 0.24, so a gap shows
            // between the two strokes.
            const QRectF can(box.left() + s * 0.22, box.top() + s * 0.3, s * 0.56, s * 0.62);
            QPainterPath body;
            body.moveTo(can.topLeft());
            body.lineTo(can.left() + s * 0.05, can.bottom());
            body.lineTo(can.right() - s * 0.05, can.bottom());
            body.lineTo(can.topRight());
            p.drawPath(body);
            p.drawLine(QPointF(box.left() + s * 0.12, box.top() + s * 0.24),
                       QPointF(box.right() - s * 0.12, box.top() + s * 0.24));
            p.drawLine(QPointF(c.x() - s * 0.1, box.top() + s * 0.1), QPointF(c.x() + s * 0.1, box.top() + s * 0.1));
            p.setPen(line(main, s / 11.0));
            for (double dx : {-0.12, 0.0, 0.12})
                p.drawLine(QPointF(c.x() + s * dx, can.top() + s * 0.14),
                           QPointF(c.x() + s * dx, can.bottom() - s * 0.12));
            break;
        }
        case Icon::Refresh: {
            p.setPen(mainPen);
            const QRectF ring = box.adjusted(s * 0.16, s * 0.16, -s * 0.16, -s * 0.16);
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
            // The arc starts at 60 degrees and spans 280, ending at 340, which leaves an 80 degree
            // gap at the upper right for the arrow head.
            p.drawArc(ring, 60 * 16, 280 * 16);
            // This is the arc's starting point at 60 degrees. The cosine is 0.5, hence half the
            // radius to the right. The sine is 0.866, so the point is 0.134 of the radius, or
            // 0.067 of the height, below the top. Changing the start angle means recomputing both
            // factors.
            const QPointF end(ring.center().x() + ring.width() / 2 * 0.5, ring.top() + ring.height() * 0.067);
            p.setBrush(main);
            // The head is a filled triangle without an outline; the thick accent pen left over
            // from the arc would swell and blunt it.
            p.setPen(Qt::NoPen);
            QPainterPath head;
            head.moveTo(end + QPointF(s * 0.2, -s * 0.05));
            head.lineTo(end + QPointF(-s * 0.06, -s * 0.18));
            head.lineTo(end + QPointF(-s * 0.02, s * 0.14));
            head.closeSubpath();
            p.drawPath(head);
            break;
        }
        case Icon::Cancel: {
            p.setPen(inkPen);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(box.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1));
            p.setPen(line(main, s / 9.0));
            const double d = s * 0.17;
            p.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
            p.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
            break;
        }
        case Icon::Exit: {
            p.setPen(inkPen);
            // The frame is drawn as one open path whose right side stops at 0.3 from the top and
            // resumes at 0.3 from the bottom. The arrow leaves through that gap; in a 20 pixel box
            // the gap is 8 pixels high.
            QPainterPath door;
            door.moveTo(box.left() + s * 0.55, box.top() + s * 0.3);
            door.lineTo(box.left() + s * 0.55, box.top() + s * 0.1);
            door.lineTo(box.left() + s * 0.12, box.top() + s * 0.1);
            door.lineTo(box.left() + s * 0.12, box.bottom() - s * 0.1);
            door.lineTo(box.left() + s * 0.55, box.bottom() - s * 0.1);
            door.lineTo(box.left() + s * 0.55, box.bottom() - s * 0.3);
            p.drawPath(door);
            arrow(p, QPointF(box.left() + s * 0.36, c.y()), QPointF(box.right() - s * 0.06, c.y()), s * 0.22, mainPen);
            break;
        }
        case Icon::ParentFolder: {
            p.setPen(line(ink, s / 14.0));
            p.setBrush(QColor(0xff, 0xd9, 0x7a));
            p.drawPath(folderShape(box.adjusted(s * 0.04, s * 0.12, -s * 0.04, -s * 0.08)));
            arrow(p, QPointF(c.x(), box.bottom() - s * 0.2), QPointF(c.x(), box.top() + s * 0.38), s * 0.2,
                  line(main, s / 9.0));
            break;
        }
        case Icon::Computer:
            monitor(p, box.adjusted(s * 0.04, s * 0.08, -s * 0.04, -s * 0.04), ink, main);
            break;
        case Icon::RemoteComputer: {
            monitor(p, box.adjusted(s * 0.04, s * 0.08, -s * 0.04, -s * 0.04), ink, main);
            p.setPen(line(QColor(Qt::white), s / 14.0));
            // The two arcs share this centre and have radii of 0.12 and 0.24 of the box. Their
            // spans, 45 to 135 and 50 to 130 degrees, are both centred on straight up, so the
            // waves stand symmetrically on the screen.
            const QPointF dot(c.x(), box.top() + s * 0.5);
            p.drawArc(QRectF(dot - QPointF(s * 0.12, s * 0.12), QSizeF(s * 0.24, s * 0.24)), 45 * 16, 90 * 16);
            p.drawArc(QRectF(dot - QPointF(s * 0.24, s * 0.24), QSizeF(s * 0.48, s * 0.48)), 50 * 16, 80 * 16);
            break;
        }
        case Icon::ArrowRight:
        case Icon::ArrowLeft: {
            const QPointF left(box.left() + s * 0.12, c.y()), right(box.right() - s * 0.12, c.y());
            if (icon == Icon::ArrowRight)
                arrow(p, left, right, s * 0.34, mainPen);
            else
                arrow(p, right, left, s * 0.34, mainPen);
            break;
        }
    }
    p.restore();
}

// Hover and press backgrounds shared by the flat buttons.
void flatBackground(QPainter& p, const QRectF& r, State state, double radius) {
    // Up and Disable draw no background, so those pictures stay transparent around the icon and
    // whatever lies behind the button shows through.
    if (state == State::Highlight || state == State::Down) {
        p.setPen(line(state == State::Down ? kAccent : kHoverLine, 1));
        p.setBrush(state == State::Down ? kPressFill : kHoverFill);
        // The half pixel inset puts the one pixel outline on pixel centres. On whole coordinates,
        // antialiasing would spread it over two rows at half strength. The other outlined shapes
        // use 0.5 for the same reason.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
}

QImage toolbarButton(Icon icon, const QString& label, State state) {
    QImage image = canvas(76, 44);
    // The painter is declared after the image so that it is destroyed first; a painter must not
    // outlive the image it draws on. The other drawing functions keep the same order.
    QPainter p(&image);
    start(p);
    flatBackground(p, image.rect(), state, 4);
    const double shift = state == State::Down ? 1 : 0;
    const bool off = state == State::Disable;
    const QColor accent = off ? kMuted : (state == State::Highlight ? kAccentDark : kAccentDark.lighter(108));
    // Cancel gets a red accent in place of the blue one, except when disabled, where it turns grey
    // like the rest.
    const QColor iconAccent = icon == Icon::Cancel && !off ? QColor(0xe0, 0x53, 0x3d) : accent;
    // The 20 pixel icon is centred across the 76 pixel button, (76 - 20) / 2 = 28. It ends at y
    // 24, two pixels above the label's box. Icon and label take the same shift, so they move
    // together when pressed.
    drawIcon(p, icon, QRectF(28 + shift, 4 + shift, 20, 20), iconAccent, off ? kMuted : kInk);
    p.setFont(font(11));
    p.setPen(off ? kMuted : kInk);
    p.drawText(QRectF(0 + shift, 26 + shift, 76, 16), Qt::AlignHCenter | Qt::AlignVCenter, label);
    return image;
}

QImage iconButton(Icon icon, int size, State state) {
    QImage image = canvas(size, size);
    QPainter p(&image);
    start(p);
    flatBackground(p, image.rect(), state, 3);
    const bool off = state == State::Disable;
    const double shift = state == State::Down ? 1 : 0;
    // A margin of 3 pixels is kept on each side, so a 24 pixel button holds an 18 pixel icon. When
    // pressed, the icon moves one pixel into the right and bottom margin and still fits.
    drawIcon(p, icon, QRectF(3 + shift, 3 + shift, size - 6, size - 6), off ? kMuted : kAccentDark,
             off ? kMuted : kInk);
    return image;
}

QImage closeButton(State state) {
    QImage image = canvas(26, 22);
    QPainter p(&image);
    start(p);
    // Hover and press are a red plate with no outline. The cross is not shifted here, so the
    // pressed state shows by the darker red alone.
    if (state == State::Highlight || state == State::Down) {
        p.setPen(Qt::NoPen);
        p.setBrush(state == State::Down ? QColor(0xb8, 0x3a, 0x27) : QColor(0xe0, 0x53, 0x3d));
        p.drawRoundedRect(QRectF(0, 0, 26, 22), 3, 3);
    }
    p.setPen(line(state == State::Disable ? QColor(0x6d, 0x80, 0x91) : QColor(Qt::white), 1.8));
    // The two strokes cover 8.5 to 17.5 across and 6.5 to 15.5 down, which centres a 9 pixel cross
    // on (13, 11), the middle of the 26 by 22 picture.
    p.drawLine(QPointF(8.5, 6.5), QPointF(17.5, 15.5));
    p.drawLine(QPointF(8.5, 15.5), QPointF(17.5, 6.5));
    return image;
}

QImage pillButton(Icon icon, State state) {
    QImage image = canvas(56, 30);
    QPainter p(&image);
    start(p);
    QLinearGradient fill(0, 0, 0, 30);
    // These are the colours of the Up state; at most one of the following tests replaces them. The
    // comma keeps both assignments under the same if, so splitting one into two statements needs
    // braces.
    QColor top = kAccent.lighter(112), bottom = kAccentDark;
    if (state == State::Highlight) top = kAccent.lighter(125), bottom = kAccent;
    if (state == State::Down) top = kAccentDark, bottom = kAccentDark.darker(115);
    if (state == State::Disable) top = QColor(0xd5, 0xdc, 0xe2), bottom = QColor(0xbd, 0xc7, 0xd0);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setPen(line(state == State::Disable ? kMuted : kAccentDark.darker(120), 1));
    p.setBrush(fill);
    // The radius of 14.5 is half the 29 pixel height, which turns the short sides into half
    // circles.
    p.drawRoundedRect(QRectF(0.5, 0.5, 55, 29), 14.5, 14.5);
    const double shift = state == State::Down ? 1 : 0;
    // The icon is white for both accent and outline in each state, so disabling shows in the grey
    // plate and its outline only.
    drawIcon(p, icon, QRectF(18 + shift, 5 + shift, 20, 20), Qt::white, Qt::white);
    return image;
}

// A horizontal band: vertical gradient with a light top line and a darker bottom line.
QImage band(int width, int height, const QColor& top, const QColor& bottom, const QColor& edgeLine) {
    QImage image = canvas(width, height);
    QPainter p(&image);
    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.fillRect(image.rect(), fill);
    // The top line is white at alpha 200 and is blended over the gradient, so it must be drawn
    // after the fill.
    p.fillRect(QRect(0, 0, width, 1), QColor(255, 255, 255, 200));
    p.fillRect(QRect(0, height - 1, width, 1), edgeLine);
    return image;
}

// A rounded header bar of a pane, drawn whole; the skin cuts caps and the middle out of it.
QImage headerBar(int width) {
    QImage image = canvas(width, 28);
    QPainter p(&image);
    start(p);
    QLinearGradient fill(0, 0, 0, 28);
    fill.setColorAt(0, kPanelTop);
    fill.setColorAt(1, kPanelBottom);
    p.setPen(line(kPanelLine, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, 27), 4, 4);
    return image;
}

QImage labelPlate(Icon icon, const QString& text, int width) {
    QImage image = canvas(width, 24);
    QPainter p(&image);
    start(p);
    drawIcon(p, icon, QRectF(2, 2, 20, 20), kAccent, kInk);
    // The bold text shrinks a pixel at a time from 12 until it fits, with 9 as the floor even if
    // it is still too wide. A plate of 88 leaves 60 pixels for measuring: the icon and its gap
    // take 26, and 2 stay free at the right. Measuring fonts needs the QGuiApplication created in
    // main.
    int pixels = 12;
    while (pixels > 9 && QFontMetrics(font(pixels, true)).horizontalAdvance(text) > width - 28) --pixels;
    p.setFont(font(pixels, true));
    p.setPen(kInk);
    p.drawText(QRectF(26, 0, width - 26, 24), Qt::AlignLeft | Qt::AlignVCenter, text);
    return image;
}

QImage grip() {
    QImage image = canvas(16, 16);
    QPainter p(&image);
    start(p);
    // Row 0 draws column 2, row 1 draws columns 1 and 2, and row 2 draws columns 0 to 2. The six
    // dots form a triangle in the lower right corner.
    for (int row = 0; row < 3; ++row)
        for (int column = 2 - row; column < 3; ++column) {
            const QPointF dot(4.5 + column * 4, 4.5 + row * 4);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255));
            // The white dot goes first, 0.7 pixels down and right, and the grey one covers most of
            // it. The white rim that remains makes the dot look raised.
            p.drawEllipse(dot + QPointF(0.7, 0.7), 1.2, 1.2);
            p.setBrush(QColor(0x8d, 0x9b, 0xa8));
            p.drawEllipse(dot, 1.2, 1.2);
        }
    return image;
}

QImage separator() {
    QImage image = canvas(2, 32);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 1, 32), kPanelLine);
    p.fillRect(QRect(1, 0, 1, 32), Qt::white);
    return image;
}

// Frame pieces. The top corners are rounded (their outside is transparent and cuts the window's shape).
QImage frameCorner(bool top, bool left) {
    QImage image = canvas(7, 7);
    QPainter p(&image);
    start(p);
    // At the top the radius equals the 7 pixel piece, so the curve ends exactly at the piece's
    // border and meets the straight edges there.
    const double radius = top ? 7 : 3;
    QPainterPath outline;
    // The outline is a 21 pixel rounded square of which the 7 by 7 picture shows one corner. For a
    // right corner it starts at -14 and so ends at 7; the other three corners fall outside and are
    // clipped.
    outline.addRoundedRect(QRectF(left ? 0 : -14, top ? 0 : -14, 21, 21), radius, radius);
    QLinearGradient fill(0, 0, 0, 7);
    fill.setColorAt(0, top ? kCaptionTop.lighter(110) : kFrameBody);
    fill.setColorAt(1, top ? kCaptionTop : kFrameBody);
    p.setPen(line(kFrameOuter, 1));
    p.setBrush(fill);
    p.drawPath(outline);
    return image;
}

// Colours do not change along the length, so the 64 pixels can be repeated or stretched without a
// seam. The flag firstSideOuter says whether the dark outer line is on the left or top side
// (offset 0) or on the right or bottom side (offset 6).
QImage frameEdge(bool horizontal, bool firstSideOuter, bool topEdge) {
    const int length = 64;
    QImage image = canvas(horizontal ? length : 7, horizontal ? 7 : length);
    QPainter p(&image);
    if (topEdge) {
        QLinearGradient fill(0, 0, 0, 7);
        fill.setColorAt(0, kCaptionTop.lighter(110));
        // The gradient ends in the colour captionStrip begins with, so the top edge runs into the
        // caption without a step. The light inner line is left out below for the same reason.
        fill.setColorAt(1, kCaptionTop);
        p.fillRect(image.rect(), fill);
    } else {
        p.fillRect(image.rect(), kFrameBody);
    }
    const QRect outer =
        horizontal ? QRect(0, firstSideOuter ? 0 : 6, length, 1) : QRect(firstSideOuter ? 0 : 6, 0, 1, length);
    const QRect inner =
        horizontal ? QRect(0, firstSideOuter ? 6 : 0, length, 1) : QRect(firstSideOuter ? 6 : 0, 0, 1, length);
    p.fillRect(outer, kFrameOuter);
    if (!topEdge) p.fillRect(inner, kFrameInner);
    return image;
}

QImage captionStrip() {
    // With the 7 pixel top edge, a height of 30 brings the caption down to 37, which is where
    // layout places pnlToolbar. Changing either height means moving the items below.
    QImage image = canvas(64, 30);
    QPainter p(&image);
    QLinearGradient fill(0, 0, 0, 30);
    fill.setColorAt(0, kCaptionTop);
    fill.setColorAt(1, kCaptionBottom);
    p.fillRect(image.rect(), fill);
    p.fillRect(QRect(0, 29, 64, 1), kAccent.darker(130));
    return image;
}

QImage solid(int width, int height, const QColor& colour) {
    // This format has no alpha, so the picture is fully opaque, unlike those made by canvas.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Takes a full-height slice. The slice must lie within the picture, because QImage::copy fills
// whatever lies outside it with blank pixels.
QImage cut(const QImage& whole, int left, int width) { return whole.copy(left, 0, width, whole.height()); }

// The layout shared by both skins.
struct Texts {
    // main fills this struct by position, so the order of the fields must match both lists of
    // texts there. They are all QString, so two swapped entries compile and merely show the wrong
    // text.
    QString caption;
    QString upload, download, makeFolder, rename, remove, refresh, cancel, exit;
    QString myComputer, remoteComputer;
    QString close, parent, toRemote, toClient, resize, centreBar;
};

struct Item {
    QString name;
    const char* type;  // CONTROL, PLANE, BUTTON
    // Position and size are in pixels of a form kWidth by kHeight large. A width of 0 marks an
    // item that takes its size from its picture; writeXml turns it into autosize TRUE.
    int left, top, width, height;
    // The anchor is a sum of the side bits from layout: 1 left, 2 top, 4 right, 8 bottom. Left and
    // top together are written as 3.
    int anchor;
    QString hint;
    // The suffix pointers are not owned and must point to string literals or other static text.
    // The list is empty for a CONTROL, holds one entry for a PLANE and four for a BUTTON.
    std::vector<std::pair<const char*, QImage>> pictures;  // suffix, picture
};

constexpr int kWidth = 920;
constexpr int kHeight = 680;
constexpr int kClientPaneWidth = 450;  // the layout as first designed; the window moves the pane items itself
// This is kWidth less 8 pixels at either side, 920 - 16. It must be changed together with kWidth.
constexpr int kCentreWidth = 904;

std::vector<std::pair<const char*, QImage>> buttonPictures(const std::function<QImage(State)>& draw) {
    std::vector<std::pair<const char*, QImage>> pictures;
    // The pictures are drawn here, before the call returns, and the function is not kept. A lambda
    // passed in may therefore capture the caller's locals by reference, as the one for btnExit
    // does.
    for (const StateName& s : kButtonStates) pictures.emplace_back(s.suffix, draw(s.state));
    return pictures;
}

Item button(const QString& name, int left, int top, int anchor, const QString& hint,
            const std::function<QImage(State)>& draw) {
    // Width and height stay 0 because the four pictures already carry the size. The pictures of a
    // button should therefore share one size.
    return {name, "BUTTON", left, top, 0, 0, anchor, hint, buttonPictures(draw)};
}

Item plane(const QString& name, int left, int top, int anchor, const QImage& picture, const QString& hint = {}) {
    // A plane has one picture, saved with the Up suffix, and its size is read from that picture,
    // so the two cannot disagree.
    return {name, "PLANE", left, top, picture.width(), picture.height(), anchor, hint, {{"_up", picture}}};
}

Item control(const QString& name, int left, int top, int width, int height, int anchor) {
    // A control reserves a named rectangle without a picture, so its size has to be given and its
    // imgtype is written empty.
    return {name, "CONTROL", left, top, width, height, anchor, {}, {}};
}

std::vector<Item> layout(const Texts& t) {
    // The enumerators are single bits, so they can be combined with | into the anchor number that
    // goes into main.xml.
    enum { L = 1, T = 2, R = 4, B = 8 };
    const int cpw = kClientPaneWidth;
    // The remote pane gets what is left after the client pane and a 4 pixel gap: 904 - 450 - 4 =
    // 450, the same width as the client pane.
    const int rpw = kCentreWidth - cpw - 4;
    const auto toolbar = [&](const char* name, int left, Icon icon, const QString& label) {
        // The label is passed twice, once drawn into the picture and once as the tool tip. The
        // buttons are 76 wide and neighbours stand 78 apart, as at 12 and 90.
        return button(name, left, 41, L | T, label, [=](State s) { return toolbarButton(icon, label, s); });
    };
    const QImage clientBar = headerBar(cpw);
    // The remote bar carries the gap between the panes as 4 transparent columns at its left.
    // pnlRemote1 can thus start at 458, directly where the client header ends, while the visible
    // bar begins at 462.
    QImage remoteBar = canvas(rpw + 4, 28);
    {
        QPainter p(&remoteBar);
        p.drawImage(4, 0, headerBar(rpw));
    }
    // Items keep this order in main.xml. The header slices may overlap: pnlMycom1 covers 8 to 16
    // and pnlMycom2 starts at 11. This does not show, since the bar looks the same along its
    // middle, but the rounded ends must stay in the outer slices.
    std::vector<Item> items = {
        plane("pnlToolbar", 7, 37, L | T | R, band(kWidth - 14, 52, kPanelTop, kPanelBottom, kPanelLine)),
        toolbar("btnUpload", 12, Icon::Upload, t.upload),
        toolbar("btnDownload", 90, Icon::Download, t.download),
        plane("imgToolbarSeparator1", 171, 47, L | T, separator()),
        toolbar("btnMakeFolder", 178, Icon::NewFolder, t.makeFolder),
        toolbar("btnRename", 256, Icon::Rename, t.rename),
        toolbar("btnDelete", 334, Icon::Delete, t.remove),
        toolbar("btnRefresh", 412, Icon::Refresh, t.refresh),
        plane("imgToolbarSeparator2", 493, 47, L | T, separator()),
        toolbar("btnCancel", 500, Icon::Cancel, t.cancel),
        button("btnExit", kWidth - 7 - 5 - 76, 41, T | R, t.exit,
               [&](State s) { return toolbarButton(Icon::Exit, t.exit, s); }),
        button("btnClose", kWidth - 7 - 4 - 26, 11, T | R, t.close, closeButton),
        // The client pane's header: caps, the stretching middle, its label, path box and parent button.
        plane("pnlMycom1", 8, 93, L | T, cut(clientBar, 0, 8)),
        plane("pnlMycom2", 11, 93, L | T, cut(clientBar, 11, cpw - 38)),
        plane("pnlMycom3", cpw - 27, 93, L | T, cut(clientBar, cpw - 35, 35)),
        plane("imgMycom", 17, 95, L | T, labelPlate(Icon::Computer, t.myComputer, 88)),
        control("ctrlMycomPath", 107, 96, cpw - 107 - 34, 22, L | T),
        button("btnMycomParent", cpw - 34, 95, L | T, t.parent,
               [](State s) { return iconButton(Icon::ParentFolder, 24, s); }),
        // The remote pane's header.
        plane("pnlRemote1", cpw + 8, 93, L | T, cut(remoteBar, 0, 26)),
        plane("pnlRemote2", cpw + 34, 93, L | T | R, cut(remoteBar, 26, rpw - 40)),
        plane("pnlRemote3", kCentreWidth - 27, 93, T | R, cut(remoteBar, rpw + 4 - 35, 35)),
        plane("pnlRemote4", cpw + 17, 95, L | T, labelPlate(Icon::RemoteComputer, t.remoteComputer, 88)),
        control("ctrlRemotePath", cpw + 107, 96, kCentreWidth - 34 - 8 - (cpw + 107), 22, L | T | R),
        button("btnRemoteParent", kCentreWidth - 34, 95, T | R, t.parent,
               [](State s) { return iconButton(Icon::ParentFolder, 24, s); }),
        control("ctrlCenter", 8, 125, kCentreWidth, 414, L | T | R | B),
        // The centre bar under the panes: the transfer buttons between the two computers.
        plane("imgBtnBackground", 8, 543, L | R | B,
              band(kCentreWidth, 36, QColor(0xf7, 0xf9, 0xfb), QColor(0xdc, 0xe3, 0xea), kPanelLine), t.centreBar),
        // The two computers at the ends of the plate, the transfer buttons over its middle.
        plane("imgRemoteCom", kWidth / 2 - 100, 546, B,
              [] {
                  // The icons occupy 3 to 29 and 171 to 197 of this plate, which starts at 360 in
                  // the form. The transfer buttons at 402 and 462 cover 42 to 98 and 102 to 158 of
                  // it, so 13 pixels stay free beside either icon.
                  QImage image = canvas(200, 30);
                  QPainter p(&image);
                  start(p);
                  drawIcon(p, Icon::Computer, QRectF(3, 2, 26, 26), kAccent, kInk);
                  drawIcon(p, Icon::RemoteComputer, QRectF(171, 2, 26, 26), kAccent, kInk);
                  return image;
              }()),
        button("btnTransferClientToRemote", kWidth / 2 - 58, 546, B, t.toRemote,
               [](State s) { return pillButton(Icon::ArrowRight, s); }),
        button("btnTransferRemoteToClient", kWidth / 2 + 2, 546, B, t.toClient,
               [](State s) { return pillButton(Icon::ArrowLeft, s); }),
        // Places the window keeps for the remote pane's own tool row; the toolbar above serves both panes.
        control("btnRemoteUpFolder", 640, 549, 24, 24, B),
        control("btnRemoteRefresh", 668, 549, 24, 24, B),
        control("btnRemoteRename", 696, 549, 24, 24, B),
        control("btnRemoteFolderMake", 724, 549, 24, 24, B),
        control("btnRemoteDelete", 752, 549, 24, 24, B),
        // The transfer display.
        plane("pnlTransfer", 8, 583, L | R | B, band(kCentreWidth, 90, kPanelTop, kPanelBottom, kPanelLine)),
        control("ctrllblFileName", 20, 591, 90, 18, L | B),
        control("ctrlFileName", 112, 591, 440, 18, L | R | B),
        control("ctrllblFileCount", 560, 591, 70, 18, R | B),
        control("ctrlFileCount", 632, 591, 80, 18, R | B),
        control("ctrllbTransferlSpeed", 720, 591, 60, 18, R | B),
        control("ctrlSpeed", 782, 591, 118, 18, R | B),
        control("ctrlProgressNowText", 20, 613, 90, 18, L | B),
        control("ctrlProgressNow", 112, 615, 788, 14, L | R | B),
        control("ctrlProgressTotalText", 20, 633, 90, 18, L | B),
        control("ctrlProgressTotal", 112, 635, 788, 14, L | R | B),
        control("ctrllblSize", 20, 653, 90, 18, L | B),
        control("ctrlSize", 112, 653, 280, 18, L | B),
        control("ctrlStatusText", 400, 653, 490, 18, L | R | B),
        plane("pnlCorner", kWidth - 7 - 16, kHeight - 7 - 16, R | B, grip(), t.resize),
    };
    return items;
}

bool save(const QImage& image, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name);
    // For PNG, Qt reads the quality number as a compression choice: a low value gives smaller
    // files and the pixels stay exact.
    if (image.save(path, "PNG", 9)) return true;
    std::fprintf(stderr, "skin-art: cannot write %s\n", qPrintable(path));
    return false;
}

bool writeXml(const std::vector<Item>& items, const Texts& t, const QDir& folder, bool byteOrderMark) {
    // The document is built in memory first, so its length is known and can be compared with what
    // the file accepted.
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement("skin");
    w.writeStartElement("form");
    // Empty values are written as empty elements and not left out, so each item carries the same
    // set of fields.
    const auto field = [&w](const char* name, const QString& value) { w.writeTextElement(name, value); };
    field("width", QString::number(kWidth));
    field("height", QString::number(kHeight));
    field("min_width", "760");
    field("min_height", "560");
    field("max_width", "");
    field("max_height", "");
    // These names are repeated by hand in writeSkin, which saves the frame pictures. Renaming one
    // here without the other leaves main.xml pointing at a file that does not exist.
    field("upper", "frame_up.png");
    field("bottom", "frame_down.png");
    field("left", "frame_left.png");
    field("right", "frame_right.png");
    field("left_up", "frame_left_up.png");
    field("left_bottom", "frame_left_bottom.png");
    field("right_up", "frame_right_up.png");
    field("right_bottom", "frame_right_bottom.png");
    field("center", "frame_center.png");
    field("img_caption", "frame_caption.png");
    field("caption", t.caption);
    w.writeEndElement();
    w.writeStartElement("controls");
    for (const Item& item : items) {
        // An item's entry does not list its picture files; they are tied to it by name alone, as
        // writeSkin builds the file names from item.name and the suffix.
        w.writeStartElement("item");
        field("name", item.name);
        field("group", "");
        field("archive", "");
        field("caption", "");
        field("left", QString::number(item.left));
        field("top", QString::number(item.top));
        field("width", QString::number(item.width));
        field("height", QString::number(item.height));
        // Width 0 is the mark set by button, so buttons get TRUE, while planes and controls, which
        // have real sizes, get FALSE.
        field("autosize", item.width == 0 ? "TRUE" : "FALSE");
        field("isdummy", "FALSE");
        field("color", "#FFFFFF");
        field("controltype", item.type);
        field("imgtype", item.pictures.empty() ? "" : "PNG");
        field("anchor", QString::number(item.anchor));
        field("hinttext", item.hint);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    QFile file(folder.filePath("main.xml"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // These three bytes are the UTF-8 byte order mark. They must come before the XML declaration,
    // and the stream writer does not add them itself. main asks for the mark in the Korean skin
    // and not in the English one.
    if (byteOrderMark) file.write("\xEF\xBB\xBF");
    return file.write(xml) == xml.size();
}

bool writeSkin(QDir folder, const Texts& t, bool byteOrderMark) {
    if (!folder.mkpath(".")) return false;
    // Pictures from an earlier run are removed first, so an item that was renamed or dropped
    // leaves no stale file to be packed. Other file types and subfolders are left alone.
    for (const QString& old : folder.entryList({"*.png", "main.xml"}, QDir::Files)) folder.remove(old);
    // The chain stops at the first picture that cannot be saved, and ok then keeps the item
    // pictures and main.xml from being written as well.
    bool ok = save(frameEdge(true, true, true), folder, "frame_up.png") &&
              save(frameEdge(true, false, false), folder, "frame_down.png") &&
              save(frameEdge(false, true, false), folder, "frame_left.png") &&
              save(frameEdge(false, false, false), folder, "frame_right.png") &&
              save(frameCorner(true, true), folder, "frame_left_up.png") &&
              save(frameCorner(true, false), folder, "frame_right_up.png") &&
              save(frameCorner(false, true), folder, "frame_left_bottom.png") &&
              save(frameCorner(false, false), folder, "frame_right_bottom.png") &&
              save(solid(16, 16, kWindowBody), folder, "frame_center.png") &&
              save(captionStrip(), folder, "frame_caption.png");
    const std::vector<Item> items = layout(t);
    // File names are the item name plus suffix, such as btnClose_hi.png or pnlToolbar_up.png. Item
    // names must be unique, or a later picture overwrites an earlier one.
    for (const Item& item : items)
        for (const auto& [suffix, picture] : item.pictures)
            ok = ok && save(picture, folder, item.name + suffix + ".png");
    return ok && writeXml(items, t, folder, byteOrderMark);
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when the application object is constructed, so this has to come first.
    // The offscreen platform lets the tool run on a build machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The object is not used by name, but fonts and text drawing need it alive. It also removes
    // the options Qt itself recognises from argc and argv, which is why the arguments are checked
    // afterwards.
    QGuiApplication app(argc, argv);
    if (argc != 2 || QString(argv[1]).startsWith("-")) {
        std::fprintf(stderr, "usage: skin-art DATA_SKINS_FOLDER\n");
        // A single argument beginning with a dash, such as --help, counts as a request for the
        // usage text and exits with 0. A wrong number of arguments exits with 2, and a failure to
        // write gives 1 at the end.
        return argc == 2 ? 0 : 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    const Texts korean{"Tobrel 파일 전송",
                       "업로드",
                       "다운로드",
                       "새 폴더",
                       "이름 변경",
                       "삭제",
                       "새로 고침",
                       "전송 취소",
                       "종료",
                       "내 컴퓨터",
                       "원격 컴퓨터",
                       "닫기",
                       "상위 폴더",
                       "원격 컴퓨터로 보내기",
                       "내 컴퓨터로 받기",
                       "창 크기 조절",
                       "끌어서 위아래 크기 조절"};
    const Texts english{"Tobrel File Transfer",
                        "Upload",
                        "Download",
                        "New folder",
                        "Rename",
                        "Delete",
                        "Refresh",
                        "Cancel",
                        "Exit",
                        "My PC",
                        "Remote PC",
                        "Close",
                        "Parent folder",
                        "Send to the remote PC",
                        "Receive to my PC",
                        "Resize the window",
                        "Drag to share the height"};
    // The Korean skin is written first, and if it fails the English one is not attempted, so
    // success means both folders are complete.
    const bool ok =
        writeSkin(QDir(root.filePath("K")), korean, true) && writeSkin(QDir(root.filePath("E")), english, false);
    return ok ? 0 : 1;
}
