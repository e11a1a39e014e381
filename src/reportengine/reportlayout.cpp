/*
 * Lays a report out into pages of draw items, all measured in twips. BandBuilder turns each
 * section into a Band, either once or once per row of its table. Each object starts in its
 * designed rectangle, growing text and subreports report a taller height, and stack pushes later
 * objects down. LayoutReport builds the page header and footer bands first, then feeds the body
 * bands in order to Paginator. Paginator fills the room between header and footer, carries a
 * keep-together band to a new page, and otherwise splits a band at a cut that avoids crossing text
 * or pictures. Page-number fields stay empty here and carry a PageValue for painting to fill in.
 */
#include "reportengine/reportlayout.h"

#include "base/datetimetext.h"
#include "base/error.h"
#include "reportengine/reportdata.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QTextLayout>
#include <algorithm>
#include <numeric>

namespace ward::reportengine {

namespace {

// A section as laid out for one row. Item tops are measured from the band's top, height is the
// room it takes, keepTogether lets Paginator move it whole to a new page, and a non-empty title
// becomes a group-tree entry for the page where it starts.
struct Band {
    QVector<DrawItem> items;
    double height = 0;
    bool keepTogether = true;
    QString title;
};

// What one placed object became: its items (at the object's designed place) and its height.
struct PlacedObject {
    // The rectangle from the file; stack compares these designed tops and bottoms, not the grown
    // ones, to decide which object pushes which.
    QRectF designed;
    // Never below the designed height; placeGrowingText and placeSubreport raise it to what the
    // content took.
    double height = 0;
    QVector<DrawItem> items;
};

// With a format, a QDateTime, a QDate, or a string matching one of the listed patterns is
// formatted as a date. Anything else, including a string that matches no pattern, is shown as its
// plain string. A null value gives an empty string, which fieldText replaces with the object's own
// text.
QString displayText(const QVariant& value, const QString& format) {
    if (value.isNull()) return {};
    if (!format.isEmpty()) {
        QDateTime when;
        if (value.metaType().id() == QMetaType::QDateTime) when = value.toDateTime();
        else if (value.metaType().id() == QMetaType::QDate) when = value.toDate().startOfDay();
        else {
            const QString text = value.toString().trimmed();
            // Patterns are tried in order and the first valid parse wins; the value is trimmed
            // first so surrounding spaces do not defeat them.
            for (const auto* pattern : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd"}) {
                when = QDateTime::fromString(text, QLatin1String(pattern));
                if (when.isValid()) break;
            }
        }
        // The C locale gives the same month and day names whatever the workstation's language is.
        if (when.isValid()) return QLocale::c().toString(when, format);
    }
    QString text = value.toString();
    // CR LF must be replaced before lone CRs, or each CR LF pair would become two line breaks.
    // Afterwards only LF remains for needsMoreRoom and placeGrowingText to look for.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// Turns sections into bands for one run. All its methods are const, and the print time is fixed at
// construction, so every print-date field of a run shows the same moment.
class BandBuilder {
public:
    BandBuilder(const ReportData& data, const QDateTime& printedAt) : m_data(data), m_printedAt(printedAt) {}

    // The row matters only to column fields of this section's own table; every object is placed
    // first, then stack moves grown ones' neighbours.
    Band build(const Report& report, const Section& section, int row) const {
        QVector<PlacedObject> placed;
        placed.reserve(section.objects.size());
        for (const ReportObject& object : section.objects) placed << place(report, section, object, row);
        return stack(placed, section);
    }

    // The bands of a report's body, in file order: headers, details per row, no-data and footers.
    QVector<Band> body(const Report& report) const {
        QVector<Band> bands;
        // Page header and footer sections are skipped because LayoutReport builds them separately
        // for Paginator to repeat.
        for (const Section& section : report.Sections()) {
            switch (section.kind) {
            case SectionKind::PageHeader:
            case SectionKind::PageFooter: break;
            case SectionKind::Detail:
                // A detail section without a table is printed once, as row 0.
                if (section.table.isEmpty()) {
                    bands << build(report, section, 0);
                } else {
                    const int rows = m_data.rows(report, section.table).rowCount();
                    for (int row = 0; row < rows; ++row) bands << build(report, section, row);
                }
                break;
            case SectionKind::NoData:
                // The no-data band appears only when its table returns zero rows.
                if (m_data.rows(report, section.table).rowCount() == 0) bands << build(report, section, 0);
                break;
            case SectionKind::ReportHeader:
                bands << build(report, section, 0);
                // The note, when set, comes directly after the report header band.
                if (!report.noteText().isEmpty()) bands << noteBand(report);
                break;
            case SectionKind::ReportFooter: bands << build(report, section, 0); break;
            }
        }
        return bands;
    }

private:
    // Starts from the designed rectangle and height; only growing text and subreports can change
    // the height.
    PlacedObject place(const Report& report, const Section& section, const ReportObject& object, int row) const {
        PlacedObject result;
        result.designed = QRectF(object.rect);
        result.height = object.rect.height();
        switch (object.kind) {
        case ObjectKind::Text:
        case ObjectKind::Field: {
            DrawItem::PageValue pageValue = DrawItem::PageValue::None;
            const QString text = object.kind == ObjectKind::Text ? object.text
                                                                 : fieldText(report, section, object, row, pageValue);
            // Text with canGrow always grows. A field grows, even without canGrow, when its text
            // has a line break or is wider than its box, e.g. 2000 twips of text in a 1440-twip
            // box. Page-value fields are excluded because their text is empty until painting.
            if (object.canGrow || (object.kind == ObjectKind::Field && pageValue == DrawItem::PageValue::None &&
                                   needsMoreRoom(object, text)))
                placeGrowingText(object, text, result);
            else result.items << textItem(object, text, QRectF(object.rect), pageValue);
            break;
        }
        case ObjectKind::Line:
        case ObjectKind::Box:
        case ObjectKind::Picture: result.items << shapeItem(object); break;
        case ObjectKind::Subreport: placeSubreport(report, object, result); break;
        }
        return result;
    }

    // Returns the text to show, or sets pageValue and returns empty for page number, page count
    // and page N of M.
    QString fieldText(const Report& report, const Section& section, const ReportObject& object, int row,
                      DrawItem::PageValue& pageValue) const {
        QVariant value;
        switch (object.source.from) {
        case FieldSource::From::Column: {
            // A column of the section's own table is read at the current row; a column of any
            // other table always comes from that table's row 0. Table names compare without case.
            const bool ownRow = section.table.compare(object.source.table, Qt::CaseInsensitive) == 0;
            value = m_data.rows(report, object.source.table).value(ownRow ? row : 0, object.source.name);
            break;
        }
        case FieldSource::From::Parameter: value = report.parameterValue(object.source.name); break;
        case FieldSource::From::Host: value = ReportHostValues::value(object.source.name); break;
        case FieldSource::From::PrintDate: value = DateTimeText(m_printedAt); break;
        case FieldSource::From::Title: value = report.title(); break;
        case FieldSource::From::PageNumber: pageValue = DrawItem::PageValue::PageNumber; return {};
        case FieldSource::From::PageCount: pageValue = DrawItem::PageValue::PageCount; return {};
        case FieldSource::From::PageNofM: pageValue = DrawItem::PageValue::PageNofM; return {};
        }
        const QString text = displayText(value, object.format);
        // An empty result falls back to the object's text, so a field can show a placeholder for a
        // missing value.
        return text.isEmpty() ? object.text : text;
    }

    // A line, box or picture as it is drawn: the object's own geometry, pen and picture.
    static DrawItem shapeItem(const ReportObject& object) {
        DrawItem item;
        item.type = object.kind == ObjectKind::Line  ? DrawItem::Type::Line
                    : object.kind == ObjectKind::Box ? DrawItem::Type::Box
                                                     : DrawItem::Type::Picture;
        item.rect = QRectF(object.rect);
        item.line = QLineF(object.line);
        item.penWidth = object.penWidth;
        item.picture = object.picture;
        return item;
    }

    // The object's alignment is kept and word wrap is always added.
    static DrawItem textItem(const ReportObject& object, const QString& text, const QRectF& rect,
                             DrawItem::PageValue pageValue = DrawItem::PageValue::None) {
        DrawItem item;
        item.type = DrawItem::Type::Text;
        item.rect = rect;
        item.text = text;
        item.font = TwipsFont(object.font);
        item.flags = static_cast<int>(object.alignment) | Qt::TextWordWrap;
        item.pageValue = pageValue;
        return item;
    }

    // Whether the text is wider than its box or has more lines than one.
    static bool needsMoreRoom(const ReportObject& object, const QString& text) {
        if (text.contains(u'\n')) return true;
        // Both sides are in twips, because TwipsFont gives a pixel size of 20 per point.
        return QFontMetricsF(TwipsFont(object.font)).horizontalAdvance(text) > object.rect.width();
    }

    // Growing text becomes one item per line, so that a page can end between two lines.
    static void placeGrowingText(const ReportObject& object, const QString& text, PlacedObject& result) {
        QString laidOut = text;
        // A line separator makes QTextLayout break there inside one paragraph; it is removed again
        // from each line's text below.
        laidOut.replace(u'\n', QChar::LineSeparator);
        const QFont font = TwipsFont(object.font);
        QTextLayout layout(laidOut, font);
        QTextOption option;
        // Breaking anywhere as a last resort keeps one word longer than the box within its width.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        // Justification is dropped and any vertical alignment replaced by AlignTop, since each
        // item holds exactly one line of its own height.
        const Qt::Alignment horizontal = object.alignment & Qt::AlignHorizontal_Mask & ~Qt::AlignJustify;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(object.rect.width());
            line.setPosition(QPointF(0, y));
            QString lineText = laidOut.mid(line.textStart(), line.textLength());
            lineText.remove(QChar::LineSeparator);
            DrawItem item;
            item.type = DrawItem::Type::Text;
            item.rect = QRectF(object.rect.left(), object.rect.top() + y, object.rect.width(), line.height());
            item.text = lineText;
            item.font = font;
            // Each line was measured to fit; rounding on the device must not shave a glyph off.
            item.flags = static_cast<int>(horizontal ? horizontal : Qt::AlignLeft) | Qt::AlignTop | Qt::TextSingleLine |
                         Qt::TextDontClip;
            result.items << item;
            y += line.height();
        }
        layout.endLayout();
        // E.g. a 240-twip box whose text takes three lines of 230 twips ends 690 twips high.
        result.height = std::max<double>(object.rect.height(), y);
    }

    // The first subreport whose name matches without case is laid out by body, without page header
    // or footer, its bands stacked from the object's top and shifted to its left. E.g. a top of
    // 500 with bands of 300 and 400 puts items at 500 and 800 and gives a height of 700, unless
    // the box is taller. No match leaves the object empty at its designed height.
    void placeSubreport(const Report& report, const ReportObject& object, PlacedObject& result) const {
        const auto& subreports = report.subreports();
        const auto it = std::find_if(subreports.cbegin(), subreports.cend(), [&](const auto& s) {
            return s->name().compare(object.subreportName, Qt::CaseInsensitive) == 0;
        });
        if (it == subreports.cend()) return;
        double y = object.rect.top();
        for (Band& band : body(**it)) {
            for (DrawItem& item : band.items) {
                item.moveBy(y);
                item.rect.translate(object.rect.left(), 0);
                item.line.translate(object.rect.left(), 0);
                result.items << item;
            }
            y += band.height;
        }
        result.height = std::max<double>(object.rect.height(), y - object.rect.top());
    }

    // The note uses the report's italic default font across the page width inside the margins. It
    // starts 60 twips down, and the band adds 120 to the text's height, which leaves 60 twips
    // below it.
    Band noteBand(const Report& report) const {
        ReportObject note;
        note.kind = ObjectKind::Text;
        note.font = report.defaultFont();
        note.font.italic = true;
        const QSize page = report.page().sizeTwips();
        const QMargins margins = report.page().margins;
        note.rect = QRect(0, 60, page.width() - margins.left() - margins.right(), 0);
        PlacedObject placed;
        placeGrowingText(note, report.noteText(), placed);
        Band band;
        band.items = placed.items;
        band.height = placed.height + 120;
        return band;
    }

    // Objects that grew push every object that starts below their designed bottom further down.
    static Band stack(QVector<PlacedObject>& placed, const Section& section) {
        // Objects are visited by designed top. The stable sort keeps file order for equal tops.
        QVector<int> order(placed.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return placed[a].designed.top() < placed[b].designed.top(); });
        QVector<double> shift(placed.size(), 0);
        double extra = 0;
        for (int i = 0; i < order.size(); ++i) {
            const PlacedObject& object = placed[order[i]];
            double own = 0;
            for (int j = 0; j < i; ++j) {
                const PlacedObject& above = placed[order[j]];
                // Only objects whose designed bottom is at or above this object's designed top
                // push it; objects beside it or overlapping it do not. The push is the largest
                // shift plus growth among them. E.g. A at 0 to 240 grows to 720, so B at 300 is
                // shifted 480.
                if (above.designed.bottom() <= object.designed.top())
                    own = std::max(own, shift[order[j]] + above.height - above.designed.height());
            }
            shift[order[i]] = own;
            // extra is the deepest push any object's bottom reaches, so the band grows by that
            // much.
            extra = std::max(extra, own + object.height - object.designed.height());
        }
        Band band;
        band.height = section.height + extra;
        band.keepTogether = section.keepTogether;
        band.title = section.title;
        for (int i = 0; i < placed.size(); ++i)
            for (DrawItem item : std::as_const(placed[i].items)) {
                item.moveBy(shift[i]);
                // The height is also raised to the lowest item, so a subreport or grown text
                // reaching past the section still fits in the band.
                band.height = std::max(band.height, item.rect.bottom()); // nothing sticks out below
                band.items << item;
            }
        return band;
    }

    const ReportData& m_data;
    QDateTime m_printedAt;
};

// Places bands on pages in order. m_y is the next free position in twips from the page's top. The
// body runs from m_bodyTop to m_bodyBottom, with the header above and the footer from m_footerTop.
class Paginator {
public:
    static constexpr double kLeastBodyHeight = 720; // half an inch

    Paginator(const Report& report, RenderedReport& out, Band header, Band footer)
        : m_out(out), m_header(std::move(header)), m_footer(std::move(footer)) {
        const QSize page = report.page().sizeTwips();
        m_left = report.page().margins.left();
        m_bodyTop = report.page().margins.top() + m_header.height;
        m_bodyBottom = page.height() - report.page().margins.bottom() - m_footer.height;
        m_footerTop = m_bodyBottom;
        // Margins, header and footer that leave under 720 twips for the body are refused as a bad
        // file.
        if (m_bodyBottom - m_bodyTop < kLeastBodyHeight)
            throw Error(ErrorNumber::BadFileFormat,
                        QStringLiteral("The page header and footer of the report \"%1\" leave no room on the page.")
                            .arg(report.title()));
        // The first page exists from construction, so put can always write to the last page.
        startPage();
    }

    void add(Band band) {
        // Untitled bands start as recorded so they make no group entry; a titled band is recorded
        // once, on the page where its first part lands.
        bool recorded = band.title.isEmpty(); // its group-tree entry, when it has a title
        for (;;) {
            const double room = m_bodyBottom - m_y;
            const bool pageIsFresh = m_y <= m_bodyTop;
            // The 0.01-twip tolerance absorbs rounding so a band that exactly fills the room is
            // not split.
            if (band.height <= room + 0.01) {
                // The entry's page is the current page counted from 0.
                if (!recorded) m_out.groups << GroupEntry{band.title, static_cast<int>(m_out.pages.size()) - 1};
                put(band.items);
                m_y += band.height;
                return;
            }
            // A keep-together band that could fit on an empty body moves to a new page whole. On a
            // fresh page, or when it is taller than the whole body, it is split instead, which
            // keeps this loop from opening pages forever.
            if (!pageIsFresh && (band.keepTogether && band.height <= m_bodyBottom - m_bodyTop)) {
                newPage();
                continue;
            }
            double cut = room;
            // The cut starts at the room left and rises to the top of any text or picture that
            // crosses it. This repeats, because the raised cut can cross another such item.
            for (bool moved = true; moved;) {
                moved = false;
                for (const DrawItem& item : std::as_const(band.items)) {
                    const bool whole = item.type == DrawItem::Type::Text || item.type == DrawItem::Type::Picture;
                    if (whole && item.rect.top() < cut && item.rect.bottom() > cut + 0.01) {
                        cut = item.rect.top();
                        moved = true;
                    }
                }
            }
            // Nothing fits above the cut: the band moves to a new page, unless this page is
            // already fresh.
            if (cut <= 0.01) {
                if (!pageIsFresh) {
                    newPage();
                    continue;
                }
                cut = room; // one item taller than a whole page: it is cut off at the page's end
            }
            if (!recorded) {
                m_out.groups << GroupEntry{band.title, static_cast<int>(m_out.pages.size()) - 1};
                recorded = true;
            }
            // The upper part goes on this page, and the loop continues with the rest on the next.
            band = split(band, cut);
            newPage();
        }
    }

    // Draws the last page's footer; it must be called once after the final add.
    void finish() { closePage(); }

private:
    // Puts what lies above `cut` on this page and returns the rest, moved up to start at 0.
    Band split(const Band& band, double cut) {
        QVector<DrawItem> here;
        Band rest = band;
        rest.items.clear();
        for (const DrawItem& item : band.items) {
            // Items ending above the cut stay and items starting below it move up by the cut. Text
            // and pictures crossing it are clipped and not carried over. Boxes and lines crossing
            // it are split into two parts.
            if (item.rect.bottom() <= cut + 0.01) {
                here << item;
            } else if (item.rect.top() >= cut) {
                DrawItem moved = item;
                moved.moveBy(-cut);
                rest.items << moved;
            } else if (item.type == DrawItem::Type::Text || item.type == DrawItem::Type::Picture) {
                DrawItem clipped = item;
                clipped.rect.setBottom(cut);
                here << clipped;
            } else {
                DrawItem top = item, bottom = item;
                top.rect.setBottom(cut);
                bottom.rect.setTop(cut);
                bottom.moveBy(-cut);
                if (item.type == DrawItem::Type::Line) {
                    const QLineF line = item.line;
                    // t is where along the line it reaches the cut; a horizontal line gives 0.
                    // E.g. a line from y 100 to 500 cut at 300 gives t 0.5, so the next page gets
                    // a line from 0 to 200.
                    const double t = line.dy() == 0 ? 0 : (cut - line.y1()) / line.dy();
                    const QPointF middle = line.pointAt(std::clamp(t, 0.0, 1.0));
                    top.line = QLineF(line.p1(), middle);
                    bottom.line = QLineF(middle, line.p2()).translated(0, -cut);
                }
                here << top;
                rest.items << bottom;
            }
        }
        put(here);
        rest.height = band.height - cut;
        return rest;
    }

    // Items are offset by the current position and the left margin, turning band coordinates into
    // page coordinates.
    void put(const QVector<DrawItem>& items) {
        for (DrawItem item : items) {
            item.moveBy(m_y);
            item.rect.translate(m_left, 0);
            item.line.translate(m_left, 0);
            m_out.pages.last().items << item;
        }
    }

    void startPage() {
        m_out.pages << RenderedPage{};
        // Putting the header at body top minus its height places it at the top margin.
        m_y = m_bodyTop - m_header.height;
        put(m_header.items);
        m_y = m_bodyTop;
    }

    // m_y is saved and restored, so drawing the footer does not move the body's position.
    void closePage() {
        const double y = m_y;
        m_y = m_footerTop;
        put(m_footer.items);
        m_y = y;
    }

    void newPage() {
        closePage();
        startPage();
    }

    RenderedReport& m_out;
    Band m_header;
    Band m_footer;
    double m_left = 0;
    double m_bodyTop = 0;
    double m_bodyBottom = 0;
    double m_footerTop = 0;
    double m_y = 0;
};

} // namespace

// Both the rectangle and the line move, since an item's type decides which of them painting uses.
void DrawItem::moveBy(double dy) {
    rect.translate(0, dy);
    line.translate(0, dy);
}

// A point is 20 twips, so e.g. 10 points becomes a 200-pixel font, never below 1. Hinting is off
// so glyphs are not fitted to a device's pixel grid.
QFont TwipsFont(const FontSpec& wanted) {
    QFont font(wanted.family);
    font.setPixelSize(std::max(1, qRound(wanted.points * 20)));
    font.setBold(wanted.bold);
    font.setItalic(wanted.italic);
    font.setUnderline(wanted.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

RenderedReport LayoutReport(const Report& report, const ReportData& data, const QDateTime& printedAt) {
    RenderedReport out;
    out.title = report.title();
    out.pageSize = QSizeF(report.page().sizeTwips());
    BandBuilder builder(data, printedAt);
    Band header, footer;
    for (const Section& section : report.Sections()) {
        // Header and footer are built from row 0; if there are several such sections, the last one
        // is used.
        if (section.kind == SectionKind::PageHeader) header = builder.build(report, section, 0);
        if (section.kind == SectionKind::PageFooter) footer = builder.build(report, section, 0);
    }
    Paginator paginator(report, out, header, footer);
    for (Band& band : builder.body(report)) paginator.add(std::move(band));
    paginator.finish();
    return out;
}

// No data is read and no groups are made: one page with no items.
RenderedReport LayoutEmptyReport(const Report& report) {
    RenderedReport out;
    out.title = report.title();
    out.pageSize = QSizeF(report.page().sizeTwips());
    out.pages << RenderedPage{};
    return out;
}

} // namespace ward::reportengine
