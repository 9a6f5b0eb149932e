// viewer-art: draws every picture of the viewer into one folder:
//   viewer-art data/viewer
// The session toolbar in the launcher's look (tools/art-kit): the deep blue to sky blue band with rounded
// corners and white line glyphs; each button in its normal, hover and pressed looks, greyed where it can be.
// The chat window's skin, buttons and chime beside them. The sizes follow viewer/ui/ToolbarLayout.h and
// viewer/ui/ChatWindow.h. Change them here, run the tool and commit the PNG files it writes.
#include <QFontMetricsF>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>
#include <cmath>
#include <functional>
#include <string>

#include "tools/art-kit/ArtKit.h"
#include "viewer/features/ViewerTexts.h"
#include "viewer/ui/DrawingToolLayout.h"
#include "viewer/ui/ToolbarLayout.h"

namespace {

using namespace rurovaz::art;
namespace layout = rurovaz::viewer::toolbar_layout;
namespace text = rurovaz::viewer::text;

// Borrowed from runPictureTool: main points it at the folder before the first picture, and the
// drawing functions use it without a check. It must not be used outside that callback.
PictureFolder* folder = nullptr;

enum class Look { Normal, Hover, Pressed };
constexpr Look kLooks[] = {Look::Normal, Look::Hover, Look::Pressed};
// The word ends up in the file names, as in "control_hover.png", so changing one renames pictures.
// Normal leaves the switch and shares the final return, which gives the function a result on every
// path.
const char* lookName(Look look) {
    switch (look) {
        case Look::Hover:
            return "hover";
        case Look::Pressed:
            return "pressed";
        case Look::Normal:
            break;
    }
    return "normal";
}

using Glyph = std::function<void(QPainter&, QPointF centre)>;

// The round cap matters beyond looks: a point drawn with this pen becomes a round dot as wide as
// the pen, which keyboardMouseGlyph uses for its keys.
QPen line(double width = 2.0, QColor colour = Qt::white) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The band of the launcher's title, run from deep blue to sky blue and back so the centred bar looks even.
void band(QPainter& p, QRectF area, double radius, int shade) {
    // The shade is a percentage and its sign picks the direction: 18 gives lighter(118), -18 gives
    // darker(118), and 0 gives lighter(100), which leaves the colour as it is.
    auto tone = [shade](QColor c) { return shade >= 0 ? c.lighter(100 + shade) : c.darker(100 - shade); };
    QLinearGradient deepSkyDeep = across(area, tone(kDeepBlue), tone(kDeepBlue));
    deepSkyDeep.setColorAt(0.5, tone(kSkyBlue));
    p.setPen(QPen(kDeepBlue.darker(135), 1));
    p.setBrush(deepSkyDeep);
    p.drawRoundedRect(area, radius, radius);
    QLinearGradient gloss(area.topLeft(), area.bottomLeft());
    // The white fades from alpha 70 at the top to 12 at the middle and is gone one hundredth
    // further down. That sudden end draws the glossy edge across the band.
    gloss.setColorAt(0, QColor(255, 255, 255, 70));
    gloss.setColorAt(0.5, QColor(255, 255, 255, 12));
    gloss.setColorAt(0.51, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    // One pixel in on each side, with the radius reduced to match, so the gloss leaves the dark
    // outline uncovered.
    p.drawRoundedRect(area.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
}

// A button picture: the plate of its look behind the content; pressed content sits one pixel lower.
QImage button(QSize size, Look look, const std::function<void(QPainter&, QRectF)>& content) {
    return draw(size, [&](QPainter& p) {
        // Half a pixel in, because a pen one pixel wide is centred on its path: on .5 coordinates
        // it fills whole pixels instead of smearing over two.
        const QRectF whole(0.5, 0.5, size.width() - 1, size.height() - 1);
        if (look == Look::Hover) {
            p.setPen(QPen(QColor(255, 255, 255, 110), 1));
            p.setBrush(vertical(whole, QColor(255, 255, 255, 75), QColor(255, 255, 255, 25)));
            p.drawRoundedRect(whole, 5, 5);
        } else if (look == Look::Pressed) {
            p.setPen(QPen(QColor(0, 0, 0, 90), 1));
            p.setBrush(vertical(whole, QColor(4, 20, 44, 150), QColor(4, 20, 44, 90)));
            p.drawRoundedRect(whole, 5, 5);
        }
        // Content comes last, over the plate, and Normal has no plate at all. The pressed shift
        // lives in the area handed over, so content must place itself by that area and not by the
        // picture's size.
        content(p, QRectF(0, look == Look::Pressed ? 1 : 0, size.width(), size.height()));
    });
}

// The glyph, the name and the pop-up mark as one group centred on the button.
void menuGlyphAndName(QPainter& p, QRectF area, const Glyph& glyph, const char* name) {
    const QString label = QString::fromUtf8(name);
    const QFont labelFont = font(kKoreanFont, 11, true);
    const double labelWidth = QFontMetricsF(labelFont).horizontalAdvance(label);
    constexpr double kGlyph = 22, kGap = 5, kMark = 7;
    // The fixed parts take 22 + 5 + 5 + 7 = 39 pixels. With a label of 60 on a button 120 wide,
    // the group starts at (120 - 99) / 2 = 10.5. A label too long for the button makes this
    // negative, and the group then sticks out evenly at both ends.
    const double left = area.left() + (area.width() - (kGlyph + kGap + labelWidth + kGap + kMark)) / 2;
    const double y = area.center().y();
    glyph(p, QPointF(left + kGlyph / 2, y));
    p.setPen(Qt::white);
    p.setFont(labelFont);
    // The spare pixel of width keeps rounding from cutting off the last letter.
    p.drawText(QRectF(left + kGlyph + kGap, area.top(), labelWidth + 1, area.height()),
               Qt::AlignLeft | Qt::AlignVCenter, label);
    // x is the middle of the mark, half its width past the second gap; the triangle reaches 3.5
    // pixels to each side of it and points down.
    const double x = left + kGlyph + kGap + labelWidth + kGap + kMark / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawPolygon(QPolygonF({QPointF(x - 3.5, y - 1.5), QPointF(x + 3.5, y - 1.5), QPointF(x, y + 2.5)}));
}

// --- glyphs, each about 22 pixels across around its centre ---

void screenGlyph(QPainter& p, QPointF c) { monitor(p, c - QPointF(11, 11), 22, Qt::white, 2.0); }

void windowsGlyph(QPainter& p, QPointF c) {
    const QRectF back(c.x() - 10.5, c.y() - 9, 14, 11);
    const QRectF front(c.x() - 3.5, c.y() - 2, 14, 11);
    p.save();
    // The back window is drawn with the front one, grown by 2 pixels, cut out of the clip.
    // Otherwise its lines would show through the front window, which is only an outline. The 200
    // by 60 rectangle is in picture coordinates and has to cover wherever the glyph is placed.
    p.setClipRegion(QRegion(QRect(0, 0, 200, 60)) - QRegion(front.adjusted(-2, -2, 2, 2).toAlignedRect()));
    p.setPen(line(1.8));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(back, 1.5, 1.5);
    p.drawLine(QPointF(back.left(), back.top() + 3), QPointF(back.right(), back.top() + 3));
    // Takes the clip away again; with it still set, the front window would not appear.
    p.restore();
    p.setPen(line(1.8));
    p.drawRoundedRect(front, 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(front.left(), front.top(), front.width(), 3.5));
}

void extrasGlyph(QPainter& p, QPointF c) {
    p.setPen(line(1.8));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(c.x() - 9.5, c.y() - 9.5, 8, 8), 2, 2);
    p.drawRoundedRect(QRectF(c.x() + 1.5, c.y() - 9.5, 8, 8), 2, 2);
    p.drawRoundedRect(QRectF(c.x() - 9.5, c.y() + 1.5, 8, 8), 2, 2);
    // The gold plus stands where the fourth square of the grid would be.
    p.setPen(line(2.2, kGold));
    p.drawLine(QPointF(c.x() + 5.5, c.y() + 1), QPointF(c.x() + 5.5, c.y() + 10));
    p.drawLine(QPointF(c.x() + 1, c.y() + 5.5), QPointF(c.x() + 10, c.y() + 5.5));
}

void keyboardMouseGlyph(QPainter& p, QPointF c) {
    p.setPen(line(1.7));
    // Needed for the cable at the end too: drawPath would fill the open curve with whatever brush
    // was left set.
    p.setBrush(Qt::NoBrush);
    const QRectF keyboard(c.x() - 12, c.y() - 3, 16, 11);
    p.drawRoundedRect(keyboard, 2, 2);
    p.setPen(line(1.6));
    for (int row = 0; row < 2; ++row) {
        for (int key = 0; key < 4; ++key) {
            // With the round pen 1.6 wide each point is a dot. The four columns lie 3.5 to 12.5
            // pixels into a keyboard 16 wide, so the dots stay inside its outline.
            p.drawPoint(QPointF(keyboard.left() + 3.5 + key * 3, keyboard.top() + 3 + row * 2.6));
        }
    }
    p.drawLine(QPointF(keyboard.left() + 5, keyboard.bottom() - 2.5),
               QPointF(keyboard.right() - 5, keyboard.bottom() - 2.5));
    p.setPen(line(1.7));
    const QRectF mouse(c.x() + 6, c.y() - 2, 7.5, 10.5);
    p.drawRoundedRect(mouse, 3.7, 3.7);
    p.drawLine(QPointF(mouse.center().x(), mouse.top()), QPointF(mouse.center().x(), mouse.top() + 3.5));
    QPainterPath cable;
    cable.moveTo(mouse.center().x(), mouse.top());
    cable.cubicTo(mouse.center().x(), c.y() - 7, c.x() + 3, c.y() - 6, c.x() + 2, c.y() - 10);
    p.drawPath(cable);
}

void viewOnlyGlyph(QPainter& p, QPointF c) {
    keyboardMouseGlyph(p, c);
    // A gap of the band's colour under the stroke keeps it readable over the lines it crosses.
    p.setPen(line(4.6, QColor(0x1c, 0x5c, 0x96)));
    p.drawLine(QPointF(c.x() - 11, c.y() - 10), QPointF(c.x() + 11, c.y() + 10));
    // The red stroke is 2.4 wide on a gap of 4.6, which leaves 1.1 pixels of blue on each side. It
    // has to be drawn after the gap, over the same line.
    p.setPen(line(2.4, kStopTop));
    p.drawLine(QPointF(c.x() - 11, c.y() - 10), QPointF(c.x() + 11, c.y() + 10));
}

// Draws with the painter's current pen. The head only looks at whether the line runs right or
// left, so it fits level arrows and not upright ones.
void arrow(QPainter& p, QPointF from, QPointF to) {
    p.drawLine(from, to);
    const double direction = to.x() > from.x() ? 1 : -1;
    p.drawLine(to, QPointF(to.x() - direction * 3, to.y() - 2.6));
    p.drawLine(to, QPointF(to.x() - direction * 3, to.y() + 2.6));
}

void folderTransferGlyph(QPainter& p, QPointF c) {
    QPainterPath folderShape;
    folderShape.moveTo(c.x() - 11, c.y() + 9);
    folderShape.lineTo(c.x() - 11, c.y() - 8);
    folderShape.lineTo(c.x() - 4.5, c.y() - 8);
    folderShape.lineTo(c.x() - 2, c.y() - 5.5);
    folderShape.lineTo(c.x() + 11, c.y() - 5.5);
    folderShape.lineTo(c.x() + 11, c.y() + 9);
    folderShape.closeSubpath();
    p.setPen(line(1.8));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawPath(folderShape);
    p.setPen(line(1.6, kGold));
    arrow(p, QPointF(c.x() - 6, c.y() - 0.5), QPointF(c.x() + 6, c.y() - 0.5));
    arrow(p, QPointF(c.x() + 6, c.y() + 4.5), QPointF(c.x() - 6, c.y() + 4.5));
}

void penGlyph(QPainter& p, QPointF c) {
    p.save();
    // The pen is drawn lying flat with its tip at the left, then turned by -45 degrees. Qt's y
    // axis points down, so the tip ends up at the lower left, close to where the gold stroke
    // begins.
    p.translate(c + QPointF(1, -2));
    p.rotate(-45);
    p.setPen(line(1.7));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(-5, -3, 15, 6), 1.2, 1.2);
    p.drawLine(QPointF(6.5, -3), QPointF(6.5, 3));
    p.drawPolygon(QPolygonF({QPointF(-5, -3), QPointF(-10.5, 0), QPointF(-5, 3)}));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(-9.6, 0), 1.1, 1.1);
    // The stroke below is in plain picture coordinates, so the shift and the turn must be undone
    // first.
    p.restore();
    QPainterPath stroke;
    stroke.moveTo(c.x() - 10, c.y() + 10);
    stroke.cubicTo(c.x() - 5, c.y() + 6, c.x() - 1, c.y() + 12, c.x() + 4, c.y() + 8.5);
    p.setPen(line(1.6, kGold));
    p.setBrush(Qt::NoBrush);
    p.drawPath(stroke);
}

void speakerGlyph(QPainter& p, QPointF c, bool sounding) {
    // Moves the speaker 4 pixels left to make room for the waves or the cross, so that the whole
    // glyph looks centred and not the speaker alone.
    const QPointF o = c - QPointF(4, 0);
    p.setPen(line(1.6));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({o + QPointF(-7, -3.5), o + QPointF(-3, -3.5), o + QPointF(2.5, -8.5),
                             o + QPointF(2.5, 8.5), o + QPointF(-3, 3.5), o + QPointF(-7, 3.5)}));
    p.setBrush(Qt::NoBrush);
    if (sounding) {
        p.setPen(line(1.8));
        // Qt counts arc angles in sixteenths of a degree from three o'clock: these run from -50 to
        // +50 degrees, opening to the right. The radii are 5.5 and 10 around nearly the same
        // centre.
        p.drawArc(QRectF(o.x() - 1.5, o.y() - 5.5, 11, 11), -50 * 16, 100 * 16);
        p.drawArc(QRectF(o.x() - 5.5, o.y() - 10, 20, 20), -50 * 16, 100 * 16);
    } else {
        p.setPen(line(2.0, kStopTop));
        p.drawLine(o + QPointF(7, -4), o + QPointF(14, 3));
        p.drawLine(o + QPointF(14, -4), o + QPointF(7, 3));
    }
}

void fullScreenGlyph(QPainter& p, QPointF c, bool enter) {
    p.setPen(line(2.0));
    // The two signs pick one corner each time round, so a single set of offsets draws all four
    // arrows.
    for (const double sx : {-1.0, 1.0}) {
        for (const double sy : {-1.0, 1.0}) {
            const QPointF inner = c + QPointF(sx * 2.5, sy * 2.5);
            const QPointF outer = c + QPointF(sx * 9, sy * 9);
            p.drawLine(inner, outer);
            // The corner mark sits where the arrow points: outwards to enter, inwards to leave.
            const QPointF tip = enter ? outer : inner;
            // The mark's lines run back along the arrow from its tip. Entering, they go from 9 to
            // 4.5 off the centre; leaving, from 2.5 out to 7.
            const double back = enter ? -4.5 : 4.5;
            p.drawLine(tip, tip + QPointF(sx * back, 0));
            p.drawLine(tip, tip + QPointF(0, sy * back));
        }
    }
}

void minimiseGlyph(QPainter& p, QPointF c) {
    p.setPen(line(2.4));
    p.drawLine(QPointF(c.x() - 8, c.y() + 7), QPointF(c.x() + 8, c.y() + 7));
    p.setPen(line(2.0));
    p.drawLine(QPointF(c.x(), c.y() - 8), QPointF(c.x(), c.y() + 2));
    p.drawLine(QPointF(c.x() - 4.5, c.y() - 2.5), QPointF(c.x(), c.y() + 2));
    p.drawLine(QPointF(c.x() + 4.5, c.y() - 2.5), QPointF(c.x(), c.y() + 2));
}

// The launcher's stop colours on a round plate, with its power sign.
Glyph disconnectGlyph(Look look) {
    // The look is captured by value because the glyph is called after this function has returned.
    // Unlike the other glyphs, this one changes its own colours with the look, on top of the plate
    // that button draws behind it.
    return [look](QPainter& p, QPointF c) {
        const int shade = look == Look::Hover ? 18 : look == Look::Pressed ? -18 : 0;
        auto tone = [shade](QColor colour) {
            return shade >= 0 ? colour.lighter(100 + shade) : colour.darker(100 - shade);
        };
        const QRectF plate(c.x() - 11, c.y() - 11, 22, 22);
        p.setPen(QPen(tone(kStopBottom).darker(130), 1));
        p.setBrush(vertical(plate, tone(kStopTop), tone(kStopBottom)));
        p.drawEllipse(plate);
        p.setPen(line(2.0));
        p.setBrush(Qt::NoBrush);
        powerSign(p, c + QPointF(0, 1), 5.5);
    };
}

void chevrons(QPainter& p, QPointF c, bool up) {
    // Turns the shape over: each chevron's point is at mid and its arms end 5 pixels to the other
    // side. For up, s is -1, so the point lies above the arms. The two chevrons sit 3 pixels above
    // and below the centre.
    const double s = up ? -1 : 1;
    p.setPen(line(2.2));
    for (const double y : {-3.0, 3.0}) {
        const QPointF mid = c + QPointF(0, y + s * 2.5);
        p.drawLine(mid + QPointF(-5, -s * 5), mid);
        p.drawLine(mid, mid + QPointF(5, -s * 5));
    }
}

// --- the pictures ---

QSize sizeOf(layout::Place place) { return QSize(place.width, place.height); }

// Writes one picture for each look, named like "sound_on_hover.png". This overload is for glyphs
// that depend on the look. A function taking a Look, such as disconnectGlyph, fits only here, and
// one taking a painter and a point fits only the overload below, so callers pass either kind
// directly.
void saveLooks(const char* name, QSize size, const std::function<Glyph(Look)>& glyphOf) {
    for (const Look look : kLooks) {
        const Glyph glyph = glyphOf(look);
        // The glyph is centred on the area from button, not on the size, and so moves down with a
        // pressed button.
        folder->save(button(size, look, [&](QPainter& p, QRectF area) { glyph(p, area.center()); }),
                     QString("%1_%2.png").arg(name, lookName(look)));
    }
}

void saveLooks(const char* name, QSize size, const Glyph& glyph) {
    saveLooks(name, size, [&](Look) { return glyph; });
}

// Greys the whole Normal picture, so a disabled button keeps the exact shape and place of the
// normal one.
void saveDisabled(const char* name, QSize size, const Glyph& glyph) {
    folder->save(greyed(button(size, Look::Normal, [&](QPainter& p, QRectF area) { glyph(p, area.center()); })),
                 QString("%1_disabled.png").arg(name));
}

void background() {
    // Constants known when compiling, which is why the drawing lambda can read both without
    // capturing them.
    const int width = layout::kBarWidth;
    const int height = layout::kBarHeight;
    folder->save(draw(QSize(width, height),
                      [](QPainter& p) {
                          // Flat along the frame's edge, rounded below.
                          p.setClipRect(QRectF(0, 0, width, height));
                          // The band starts 12 pixels above the picture, more than its corner
                          // radius of 9, so the upper corners and edge are cut off. Its lower edge
                          // is at -12 + height + 11.5, half a pixel inside the picture, where the
                          // outline stays sharp.
                          band(p, QRectF(0.5, -12, width - 1, height + 11.5), 9, 0);
                          // A dark line with a light one right beside it looks like a groove. The
                          // 9 and 34 are fixed and do not follow the bar's height.
                          for (const int x : layout::kDividers) {
                              p.setPen(QPen(QColor(0, 0, 0, 80), 1));
                              p.drawLine(QPointF(x + 0.5, 9), QPointF(x + 0.5, 34));
                              p.setPen(QPen(QColor(255, 255, 255, 70), 1));
                              p.drawLine(QPointF(x + 1.5, 9), QPointF(x + 1.5, 34));
                          }
                      }),
                 "toolbar_background.png");
}

void menuButtons() {
    const struct {
        const char* name;
        const char* label;
        void (*glyph)(QPainter&, QPointF);
    } menus[] = {
        {"screen_menu", text::k266ScreenMenu, screenGlyph},
        {"window_menu", text::k267WindowMenu, windowsGlyph},
        {"extras", text::k268Extras, extrasGlyph},
    };
    for (const auto& menu : menus) {
        for (const Look look : kLooks) {
            // The three menu buttons share the size of the first. A longer label therefore gets no
            // wider picture, only less margin around the group.
            folder->save(button(sizeOf(layout::menuButton(0)), look,
                                [&](QPainter& p, QRectF area) { menuGlyphAndName(p, area, menu.glyph, menu.label); }),
                         QString("%1_%2.png").arg(menu.name, lookName(look)));
        }
    }
}

void iconButtons() {
    // Every picture down to "disconnect" takes the size of the first icon button, so the layout
    // has to give them all the same size.
    const QSize icon = sizeOf(layout::iconButton(0));
    saveLooks("control", icon, keyboardMouseGlyph);
    saveLooks("view_only", icon, viewOnlyGlyph);
    saveDisabled("view_only", icon, viewOnlyGlyph);  // held by the agent
    saveLooks("file_transfer", icon, folderTransferGlyph);
    saveDisabled("file_transfer", icon, folderTransferGlyph);
    saveLooks("drawing", icon, penGlyph);
    // The lambdas fix the extra argument, since saveLooks wants a glyph that takes just a painter
    // and a centre.
    saveLooks("sound_on", icon, [](QPainter& p, QPointF c) { speakerGlyph(p, c, true); });
    saveLooks("sound_off", icon, [](QPainter& p, QPointF c) { speakerGlyph(p, c, false); });
    saveLooks("full_screen", icon, [](QPainter& p, QPointF c) { fullScreenGlyph(p, c, true); });
    saveLooks("leave_full_screen", icon, [](QPainter& p, QPointF c) { fullScreenGlyph(p, c, false); });
    saveLooks("minimise", icon, minimiseGlyph);
    saveLooks("disconnect", icon, disconnectGlyph);
    saveLooks("collapse", sizeOf(layout::kCollapse), [](QPainter& p, QPointF c) { chevrons(p, c, true); });
}

// Collapsed, the toolbar is this tab alone: the band's colours with one chevron pointing down.
void expandTab() {
    const QSize size = sizeOf(layout::kExpandTab);
    for (const Look look : kLooks) {
        const int shade = look == Look::Hover ? 22 : look == Look::Pressed ? -20 : 0;
        folder->save(draw(size,
                          [&](QPainter& p) {
                              p.setClipRect(QRectF(0, 0, size.width(), size.height()));
                              // Flat at the top by the same means as the background: it starts 8
                              // pixels above the picture, past its radius of 6. The tab does not
                              // go through button, so shade and shift for its looks are worked out
                              // here.
                              band(p, QRectF(0.5, -8, size.width() - 1, size.height() + 7.5), 6, shade);
                              const QPointF mid(size.width() / 2.0,
                                                size.height() / 2.0 + (look == Look::Pressed ? 2 : 1.5));
                              p.setPen(line(2.2));
                              p.drawLine(mid + QPointF(-5, -4), mid);
                              p.drawLine(mid, mid + QPointF(5, -4));
                          }),
                     QString("expand_%1.png").arg(lookName(look)));
    }
}

// The drawing tool (bitmap 160): the band's colours on a tall plate, the pen colours above the divider, the pen
// widths below it and the eraser at the foot; once with every button in its normal look and once pressed, so the
// tool shows a pressed button by taking its place from the second picture.
void drawingToolGlyph(QPainter& p, int index, QPointF c) {
    // The index is the button's place in the tool: 0 to 3 pick a colour from this table, 4 to 7 a
    // width, and whatever follows is the eraser. A fifth colour would need the limits below moved
    // as well.
    static const QColor pens[] = {QColor(0xe5, 0x39, 0x35), kGold, QColor(0x43, 0xc5, 0x6b), Qt::white};
    if (index < 4) {
        p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
        p.setBrush(pens[index]);
        p.drawEllipse(c, 7, 7);
    } else if (index < 8) {
        // The strokes are 1.5, 3.3, 5.1 and 6.9 pixels wide for indexes 4 to 7.
        p.setPen(line(1.5 + (index - 4) * 1.8));
        p.drawLine(c + QPointF(-6, 6), c + QPointF(6, -6));
    } else {
        p.save();
        p.translate(c);
        // Turned about the glyph's centre, which the translation has made the origin; the filled
        // end covers 8 of the eraser's 22 pixels.
        p.rotate(-30);
        p.setPen(line(1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(-11, -5, 22, 10), 2, 2);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(-11, -5, 8, 10), 2, 2);
        p.restore();
    }
}

void drawingTool() {
    namespace tool = rurovaz::viewer::drawing_layout;
    for (const Look look : {Look::Normal, Look::Pressed}) {
        folder->save(draw(QSize(tool::kWidth, tool::kHeight),
                          [look](QPainter& p) {
                              // Both pictures get the same unshaded band, so a button cut from the
                              // pressed one fits into the normal one without a seam.
                              band(p, QRectF(0.5, 0.5, tool::kWidth - 1, tool::kHeight - 1), 7, 0);
                              p.setPen(QPen(QColor(0, 0, 0, 80), 1));
                              p.drawLine(QPointF(8, tool::kDividerY + 0.5), QPointF(66, tool::kDividerY + 0.5));
                              p.setPen(QPen(QColor(255, 255, 255, 70), 1));
                              p.drawLine(QPointF(8, tool::kDividerY + 1.5), QPointF(66, tool::kDividerY + 1.5));
                              for (int index = 0; index < tool::kButtonCount; ++index) {
                                  const tool::Place place = tool::button(index);
                                  // Each button is drawn as a picture of its own and then placed,
                                  // so the plate and the pressed shift come from the same code as
                                  // the toolbar's buttons.
                                  const QImage plate = button(
                                      QSize(place.width, place.height), look,
                                      [index](QPainter& q, QRectF area) { drawingToolGlyph(q, index, area.center()); });
                                  p.drawImage(QPointF(place.x, place.y), plate);
                              }
                          }),
                     look == Look::Normal ? "drawing_tool.png" : "drawing_tool_pressed.png");
    }
}

// The chat window's skin (viewer/ui/ChatWindow.h): a light panel in a rounded outline, a title strip with the
// band's blue beneath it (the window writes its title at (9, 9) in black), and wells behind the two text boxes.
void chatSkin() {
    const QSizeF size(300, 385);
    folder->save(draw(size.toSize(),
                      [&](QPainter& p) {
                          const QRectF whole(0.5, 0.5, size.width() - 1, size.height() - 1);
                          p.setPen(QPen(kDeepBlue, 1));
                          p.setBrush(vertical(whole, kPanelTop, kPanelBottom));
                          p.drawRoundedRect(whole, 9, 9);
                          QLinearGradient strip = across(QRectF(1, 24, size.width() - 2, 2), kDeepBlue, kDeepBlue);
                          strip.setColorAt(0.5, kSkyBlue);
                          p.setPen(Qt::NoPen);
                          p.setBrush(strip);
                          // The strip ends at 26.5, exactly where the history box begins. That box
                          // ends at 305.5 and the input box runs from 309.5 to 380.5, leaving
                          // about 68 pixels free at its right.
                          p.drawRect(QRectF(1, 24, size.width() - 2, 2.5));
                          p.setPen(QPen(kEdge, 1));
                          p.setBrush(Qt::white);
                          p.drawRect(QRectF(0.5, 26.5, 299, 279));  // history
                          p.drawRect(QRectF(0.5, 309.5, 231, 71));  // input
                      }),
                 "chat_skin.png");
}

// A small square title button on the light strip: deep blue glyph, the band's blue when hovered or pressed.
void chatTitleButton(const char* name, const std::function<void(QPainter&, QRectF)>& glyph) {
    const QSize size(18, 18);
    for (const Look look : kLooks) {
        folder->save(draw(size,
                          [&](QPainter& p) {
                              const QRectF whole(0.5, 0.5, 17, 17);
                              const bool lit = look != Look::Normal;
                              p.setPen(QPen(lit ? kDeepBlue : kEdge, 1));
                              // Hovered, both ends of the gradient are sky blue, which makes a
                              // flat fill; pressed, it runs down into deep blue.
                              p.setBrush(lit ? vertical(whole, kSkyBlue, look == Look::Pressed ? kDeepBlue : kSkyBlue)
                                             : vertical(whole, Qt::white, kPanelBottom));
                              p.drawRoundedRect(whole, 4, 4);
                              p.setPen(line(1.8, lit ? QColor(Qt::white) : kDeepBlue));
                              // The glyph inherits the pen set just above and should not set its
                              // own, or it would lose the change from blue to white.
                              glyph(p, whole.translated(0, look == Look::Pressed ? 1 : 0));
                          }),
                     QString("%1_%2.png").arg(name, lookName(look)));
    }
    // The disabled picture is made from the normal one read back from the folder, so the loop
    // above must have saved it under this very name first.
    QImage normal(QString("%1/%2_normal.png").arg(folder->path(), name));
    folder->save(greyed(normal), QString("%1_disabled.png").arg(name));
}

// The send button: the band with a white paper-plane glyph.
void sendPlane(QPainter& p, QPointF c) {
    QPolygonF plane;
    // The points are the tail, the nose at the upper right, the lower wing and the notch between
    // them. The line from the notch to the nose is the fold.
    plane << c + QPointF(-13, -1) << c + QPointF(13, -10) << c + QPointF(4, 11) << c + QPointF(-1, 2);
    p.setPen(line(2.0));
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawPolygon(plane);
    p.drawLine(c + QPointF(-1, 2), c + QPointF(13, -10));
}

void chatButtons() {
    chatTitleButton("chat_close", [](QPainter& p, QRectF area) {
        const QRectF cross = area.adjusted(5, 5, -5, -5);
        p.drawLine(cross.topLeft(), cross.bottomRight());
        p.drawLine(cross.topRight(), cross.bottomLeft());
    });
    chatTitleButton("chat_minimise", [](QPainter& p, QRectF area) {
        p.drawLine(QPointF(area.left() + 5, area.bottom() - 5), QPointF(area.right() - 5, area.bottom() - 5));
    });
    const QSize size(58, 47);
    for (const Look look : kLooks) {
        const int shade = look == Look::Hover ? 18 : look == Look::Pressed ? -18 : 0;
        folder->save(draw(size,
                          [&](QPainter& p) {
                              // The band's 57 by 46 goes with the 58 by 47 of the picture; change
                              // them together.
                              band(p, QRectF(0.5, 0.5, 57, 46), 7, shade);
                              sendPlane(p, QPointF(29, look == Look::Pressed ? 24.5 : 23.5));
                          }),
                     QString("chat_send_%1.png").arg(lookName(look)));
    }
    // Reads back what the loop has just written, so it has to stay after it.
    folder->save(greyed(QImage(QString("%1/chat_send_normal.png").arg(folder->path()))), "chat_send_disabled.png");
}

// The chat's chime: two soft bell tones a sixth apart, each with a few overtones and a quick decay; 48 kHz
// 16-bit stereo, the sound stack's format.
void chatChime() {
    constexpr int kRate = 48000;
    constexpr double kSeconds = 0.7;
    // 33600 frames, which come to 134400 bytes of samples.
    const int frames = static_cast<int>(kRate * kSeconds);
    struct Tone {
        double start, frequency;
    };
    const Tone tones[] = {{0.0, 1046.5}, {0.12, 1568.0}};
    QByteArray samples;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double value = 0;
        for (const Tone& tone : tones) {
            const double u = t - tone.start;
            // The second tone has not begun during the first 0.12 s.
            if (u < 0) {
                continue;
            }
            // A rise over 4 ms avoids the click of a sudden start. The decay leaves under 1 % of
            // the first tone and under 2 % of the second at the end, so the cut there is hardly
            // heard.
            const double envelope = std::min(1.0, u / 0.004) * std::exp(-u * 7.0);
            // The overtones lie at 2 and 3.01 times the frequency; the slight mistuning of the
            // upper one gives the bell its shimmer.
            value +=
                envelope * (std::sin(2 * M_PI * tone.frequency * u) + 0.35 * std::sin(4 * M_PI * tone.frequency * u) +
                            0.12 * std::sin(6.02 * M_PI * tone.frequency * u));
        }
        // A tone is at most 1 + 0.35 + 0.12 = 1.47, two are 2.94, and times 0.28 that is 0.82 of
        // full scale. The cast therefore cannot overflow; another tone or a louder overtone needs
        // a smaller factor.
        const auto sample = static_cast<int16_t>(std::lround(value * 0.28 * 32767));
        for (int channel = 0; channel < 2; ++channel) {
            // Low byte first, as WAV wants it, and the same sample for both channels.
            samples.append(static_cast<char>(sample & 0xFF));
            samples.append(static_cast<char>((sample >> 8) & 0xFF));
        }
    }
    // Writes the lowest bytes of the value, least significant first, whatever the machine's own
    // byte order: 16 in 4 bytes becomes 10 00 00 00 in hexadecimal.
    auto le = [](QByteArray& out, uint32_t value, int bytes) {
        for (int b = 0; b < bytes; ++b) {
            out.append(static_cast<char>((value >> (8 * b)) & 0xFF));
        }
    };
    QByteArray wave("RIFF");
    // RIFF counts all that follows this field: 4 bytes for "WAVE", 24 for the format chunk, 8 for
    // the data chunk's header, then the samples. The samples must be complete by now, since both
    // size fields are taken from them.
    le(wave, 36 + samples.size(), 4);
    wave.append("WAVEfmt ");
    // The length of the format fields that follow: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    le(wave, 16, 4);
    le(wave, 1, 2);          // PCM
    le(wave, 2, 2);          // stereo
    le(wave, kRate, 4);      //
    le(wave, kRate * 4, 4);  // bytes a second
    le(wave, 4, 2);          // bytes a frame
    le(wave, 16, 2);         // bits a sample
    wave.append("data");
    le(wave, samples.size(), 4);
    wave.append(samples);
    folder->saveBytes(wave, "chat_chime.wav");
}

}  // namespace

int main(int argc, char** argv) {
    return runPictureTool(argc, argv, "viewer-art", [](PictureFolder& pictures) {
        // Must come before the first drawing call, as they all save through this pointer. The
        // calls after it may change places, because a picture that is read back was written by the
        // same function.
        folder = &pictures;
        background();
        menuButtons();
        iconButtons();
        expandTab();
        drawingTool();
        chatSkin();
        chatButtons();
        chatChime();
    });
}
